-- One row of the largest values, one of the smallest, and a row of NULLs, of every kind of column. The scaled
-- numbers past 15 digits, and those at the limits of their storage (numeric(4,1) is kept in a smallint, decimal(4,1)
-- in an integer), are written as text: a literal of 19 digits would be read as a double first.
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
  binario  blob,
  limite18 numeric(18,4),
  inteiro18 decimal(18,0),
  limite9  numeric(9,2),
  limite4  numeric(4,1)
);
INSERT INTO tipos VALUES (1, 32767, 2147483647, 9223372036854775807, 12345678901.2345, 9999999.99, 999.9, 1.1,
  1.7976931348623157e308, TRUE, '2999-12-31', '23:59:59.9999', '2999-12-31 23:59:59.999', 'São Paulo', 'abc',
  'Ação à vista', x'00ff10', '922337203685477.5807', 999999999999999999, '21474836.47', '3276.7');
INSERT INTO tipos VALUES (2, -32768, -2147483648, -9223372036854775808, -0.0001, -1234567.89, -0.1, -3.25,
  -1.5e300, FALSE, '0001-01-01', '00:00:00', '2024-03-15 13:45:30.5', '', '', '', x'', '-922337203685477.5808',
  -999999999999999999, '-21474836.48', '-3276.8');
INSERT INTO tipos (id) VALUES (3);
SET TERM ^;

CREATE PROCEDURE dobro (n integer) RETURNS (resultado integer) AS BEGIN resultado = n * 2; END^
SET TERM ;^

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
