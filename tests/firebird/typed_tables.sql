-- One row of the largest values, one of the smallest, and a row of NULLs, of every kind of column.
CREATE TABLE tipos (
  id       integer PRIMARY KEY,
  pequeno  smallint,
  inteiro  integer,
  grande   bigint,
  exato    numeric(18,4),
  curto    numeric(9,2),
  miudo    decimal(4,1),
  real4    float,
  real8    double precision,
  logico   boolean,
  dia      date,
  hora     time,
  momento  timestamp,
  variavel varchar(40),
  fixo     char(5),
  texto    blob sub_type text,
  binario  blob
);
INSERT INTO tipos VALUES (1, 32767, 2147483647, 9223372036854775807, 12345678901.2345, 9999999.99, 999.9, 1.1,
  1.7976931348623157e308, TRUE, '2999-12-31', '23:59:59.9999', '2999-12-31 23:59:59.999', 'São Paulo', 'abc',
  'Ação à vista', x'00ff10');
INSERT INTO tipos VALUES (2, -32768, -2147483648, -9223372036854775808, -0.0001, -1234567.89, -0.1, -3.25,
  -1.5e300, FALSE, '0001-01-01', '00:00:00', '2024-03-15 13:45:30.5', '', '', '', x'');
INSERT INTO tipos (id) VALUES (3);

CREATE TABLE grande (id integer PRIMARY KEY, dobro integer, texto varchar(20), dia date);
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE n integer = 1;
BEGIN
  WHILE (n <= 100000) DO BEGIN
    INSERT INTO grande VALUES (:n, :n * 2, 'linha ' || :n, DATEADD(MOD(:n, 9000) DAY TO DATE '2000-01-01'));
    n = n + 1;
  END
END^
SET TERM ;^
COMMIT;
