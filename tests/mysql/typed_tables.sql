-- One row of the largest values, one of the smallest, and a row of NULLs, of every kind of column.
CREATE TABLE tipos (
  id        int PRIMARY KEY,
  minimo    tinyint,
  pequeno   smallint,
  medio     mediumint,
  inteiro   int,
  grande    bigint,
  semsinal  bigint unsigned,
  decimal_  decimal(30,3),
  dinheiro  decimal(12,2),
  real4     float,
  real8     double,
  logico    boolean,
  bits      bit(12),
  dia       date,
  hora      time(3),
  momento   datetime(3),
  ano       year,
  variavel  varchar(40),
  fixo      char(5),
  texto     text,
  binario   blob,
  escolha   enum('sim', 'não')
);
INSERT INTO tipos VALUES
  (1, 127, 32767, 8388607, 2147483647, 9223372036854775807, 18446744073709551615,
   123456789012345678901234567.891, 1234.56, 1.1, 1.7976931348623157e308, TRUE, b'111111111111',
   '2999-12-31', '838:59:59.000', '2999-12-31 23:59:59.999', 2155, 'São Paulo', 'abc', 'Ação à vista',
   x'00ff10', 'não'),
  (2, -128, -32768, -8388608, -2147483648, -9223372036854775808, 0, -0.001, -0.01, -3.25, 5e-324, FALSE,
   b'0', '1000-01-01', '-01:02:03.500', '2024-03-15 13:45:30.500', 1901, '', '', '', x'', 'sim'),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL);

CREATE TABLE grande (id int PRIMARY KEY, dobro int, texto varchar(20), dia date);
INSERT INTO grande SELECT seq, seq * 2, concat('linha ', seq), DATE '2000-01-01' + INTERVAL (seq % 9000) DAY
  FROM seq_1_to_100000;
