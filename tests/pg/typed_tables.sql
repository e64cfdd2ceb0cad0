-- One row per kind of value the program must show and export, and a row of NULLs.
CREATE TABLE tipos (
  id       integer PRIMARY KEY,
  pequeno  int2,
  inteiro  int4,
  grande   int8,
  decimal  numeric(12,3),
  real8    float8,
  texto    text,
  variavel varchar(40),
  fixo     char(5),
  dia      date,
  hora     time,
  momento  timestamp,
  momentotz timestamptz,
  logico   bool,
  binario  bytea,
  uid      uuid,
  doc      json
);
INSERT INTO tipos VALUES
  (1, 12, 123456, 9007199254740993, 1234.567, 3.25, 'Ação à vista', 'São Paulo', 'abc', '2024-03-15',
   '13:45:30', '2024-03-15 13:45:30', '2024-03-15 13:45:30+00', true, '\x00ff10',
   'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{"a": [1, 2]}'),
  (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

CREATE TABLE grande AS
SELECT g AS id, g * 2 AS dobro, 'linha ' || g AS texto, DATE '2000-01-01' + (g % 9000) AS dia
FROM generate_series(1, 200000) AS g;

-- Types of our own, for values the server writes as text.
CREATE TYPE humor AS ENUM ('triste', 'feliz');
CREATE TYPE par AS (a integer, b text);
