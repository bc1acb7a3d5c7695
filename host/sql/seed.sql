-- Seed data of the sample database.
--
--   42  Hex bolt, a purchased part (class 1) with dated ATP rows and no BOM.
--   57  Gearbox assembly (class 7) with two BOMs, 1101 and 1102, and one ATP
--       row whose BOM (1103) has since been deleted from ICBom.
--   63  Motor flange cover (class 2) with no ATP rows at all.
--   71  Drive shaft (class 2), a self-made part with one BOM that is not of
--       class 7, so its report takes the plain form.
--   88  Bearing housing (class 1) with 80 rows, one every third day from
--       2026-10-01: issues of 18 or 9 each, a receipt every tenth row; its
--       cumulative ATP runs below zero from 2026-10-25 on and again later.

INSERT INTO t_MeasureUnit (FItemID, FNumber, FName) VALUES
  (1, 'PCS', 'Pcs'),
  (2, 'SET', 'Set'),
  (3, 'KG',  'Kg');

INSERT INTO t_ICItem (FItemID, FNumber, FShortNumber, FName, FModel, FUnitID, FErpClsID) VALUES
  (42, '01.02.0042', '0042', 'Hex bolt',           'M8x30 grade 8.8 zinc', 1, 1),
  (57, '03.01.0057', '0057', 'Gearbox assembly',   'GB-200 ratio 20:1',    2, 7),
  (63, '02.05.0063', '0063', 'Motor flange cover', 'FC-90 cast iron',      1, 2),
  (71, '02.03.0071', '0071', 'Drive shaft',        'DS-40 x 420 mm',       1, 2),
  (88, '01.04.0088', '0088', 'Bearing housing',    'BH-62 cast aluminium', 1, 1);

INSERT INTO ICBom (FInterID, FBomNumber, FItemID, FQty, FVersion) VALUES
  (1101, 'BOM000057-01', 57, 1, 'A'),
  (1102, 'BOM000057-02', 57, 1, 'B'),
  (1201, 'BOM000071-01', 71, 1, 'A');

INSERT INTO ICItemATP (FItemID, FDate, FBomInterID, FATPQty, FTotalATPQty, FInitiATPQty, FTotalInitiATPQty) VALUES
  (42, '2026-11-02', 0,   500,  500,  500,  500),
  (42, '2026-11-16', 0,  -120,  380, -100,  400),
  (42, '2026-12-01', 0,   300,  680,  300,  700),
  (42, '2026-12-28', 0,  -200,  480, -150,  550),
  (42, '2027-01-15', 0,  1000, 1480, 1000, 1550),

  (57, '2026-11-05', 1101,  20,   20,   20,   20),
  (57, '2026-11-20', 1101,  -8,   12,   -6,   14),
  (57, '2026-12-10', 1101,  15,   27,   15,   29),
  (57, '2027-01-08', 1101, -10,   17,  -10,   19),
  (57, '2026-11-12', 1102,  10,   10,   10,   10),
  (57, '2027-02-01', 1102,   5,   15,    5,   15),
  (57, '2026-12-15', 1103,   6,    6,    6,    6),

  (71, '2026-11-25', 1201,  40,   40,   40,   40),
  (71, '2026-12-20', 1201, -12.5, 27.5, -10,   30);

-- Item 88's rows: row i (from 0) on 2026-10-01 + 3i days; a receipt of 120
-- on every tenth row (260 from row 60 on), else an issue of 9 on every third
-- row and of 18 on the others. Before reservations each issue is 2 smaller.
INSERT INTO ICItemATP (FItemID, FDate, FBomInterID, FATPQty, FTotalATPQty, FInitiATPQty, FTotalInitiATPQty)
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 79),
q(i, qty, initial) AS (
  SELECT i, qty, qty + CASE WHEN qty < 0 THEN 2 ELSE 0 END FROM (
    SELECT i, CASE WHEN i % 10 = 0 THEN CASE WHEN i >= 60 THEN 260 ELSE 120 END
                   WHEN i % 3 = 0 THEN -9 ELSE -18 END AS qty FROM n))
SELECT 88, date('2026-10-01', '+' || (3 * i) || ' days'), 0,
       qty, SUM(qty) OVER (ORDER BY i), initial, SUM(initial) OVER (ORDER BY i)
FROM q;
