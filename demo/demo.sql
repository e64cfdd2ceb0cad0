-- Demonstration database: a small shop with customers, products and orders.

CREATE TABLE cidades (
  id     INTEGER PRIMARY KEY,
  nome   VARCHAR(60) NOT NULL,
  estado CHAR(2) NOT NULL
);
INSERT INTO cidades (id, nome, estado) VALUES
  (1, 'São Paulo', 'SP'), (2, 'Belém', 'PA'), (3, 'Maceió', 'AL'), (4, 'Florianópolis', 'SC'),
  (5, 'Goiânia', 'GO'), (6, 'Vitória', 'ES'), (7, 'Ribeirão Preto', 'SP'), (8, 'João Pessoa', 'PB');

CREATE TABLE clientes (
  id         INTEGER PRIMARY KEY,
  nome       VARCHAR(80) NOT NULL,
  cidade_id  INTEGER REFERENCES cidades(id),
  nascimento DATE,
  cadastro   TIMESTAMP,
  ativo      BOOLEAN,
  limite     NUMERIC(12,2),
  observacao TEXT
);

CREATE TABLE produtos (
  id        INTEGER PRIMARY KEY,
  descricao VARCHAR(80) NOT NULL,
  preco     DECIMAL(10,2) NOT NULL,
  peso      REAL,
  foto      BLOB
);

CREATE TABLE pedidos (
  id          INTEGER PRIMARY KEY,
  cliente_id  INTEGER NOT NULL REFERENCES clientes(id),
  produto_id  INTEGER NOT NULL REFERENCES produtos(id),
  quantidade  INTEGER NOT NULL,
  data        DATE NOT NULL,
  entrega     DATETIME,
  valor_total DECIMAL(12,2) NOT NULL
);

INSERT INTO produtos (id, descricao, preco, peso, foto) VALUES
  (1, 'Café torrado 500 g', 18.90, 0.5, x'89504E470D0A1A0A'),
  (2, 'Açúcar cristal 1 kg', 4.75, 1.0, NULL),
  (3, 'Pão de queijo congelado', 22.40, 1.0, x'FFD8FFE0'),
  (4, 'Guaraná 2 L', 8.99, 2.1, NULL),
  (5, 'Farinha de mandioca', 7.30, 1.0, NULL),
  (6, 'Doce de leite em pote', 12.00, 0.4, x'00010203'),
  (7, 'Feijão carioca 1 kg', 8.15, 1.0, NULL),
  (8, 'Requeijão cremoso', 9.60, 0.2, NULL),
  (9, 'Água de coco 1 L', 11.25, 1.05, NULL),
  (10, 'Castanha-do-pará 200 g', 27.80, 0.2, NULL);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO clientes (id, nome, cidade_id, nascimento, cadastro, ativo, limite, observacao)
SELECT i,
       (CASE i % 8 WHEN 0 THEN 'José' WHEN 1 THEN 'Maria' WHEN 2 THEN 'João' WHEN 3 THEN 'Antônia'
                   WHEN 4 THEN 'Conceição' WHEN 5 THEN 'Sebastião' WHEN 6 THEN 'Luíza' ELSE 'Raimundo' END)
         || ' ' ||
       (CASE (i / 8) % 6 WHEN 0 THEN 'Araújo' WHEN 1 THEN 'Gonçalves' WHEN 2 THEN 'Simões'
                         WHEN 3 THEN 'Magalhães' WHEN 4 THEN 'Brandão' ELSE 'Conceição' END)
         || ' ' || i,
       1 + i % 8,
       CASE WHEN i % 17 = 0 THEN NULL ELSE date('1950-01-01', '+' || ((i * 379) % 20000) || ' days') END,
       datetime('2020-01-01 08:00:00', '+' || ((i * 7919) % 1500) || ' days', '+' || ((i * 31) % 36000) || ' seconds'),
       i % 5 <> 0,
       CASE WHEN i % 11 = 0 THEN NULL ELSE round(500 + (i * 37 % 9500) + (i % 100) / 100.0, 2) END,
       CASE WHEN i % 3 = 0 THEN 'Cliente desde a inauguração; prefere atendimento à tarde' ELSE NULL END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO pedidos (id, cliente_id, produto_id, quantidade, data, entrega, valor_total)
SELECT i,
       1 + (i * 7) % 1000,
       1 + (i * 3) % 10,
       1 + i % 12,
       date('2024-01-01', '+' || ((i * 13) % 700) || ' days'),
       CASE WHEN i % 9 = 0 THEN NULL
            ELSE datetime('2024-01-03 09:30:00', '+' || ((i * 13) % 700) || ' days', '+' || (i % 480) || ' minutes') END,
       0
FROM n;

UPDATE pedidos SET valor_total = round(quantidade * (SELECT preco FROM produtos WHERE produtos.id = produto_id), 2);
