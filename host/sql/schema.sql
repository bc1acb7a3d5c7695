-- Sample database of the stand-in host: the tables and columns that the ATP
-- report reads, with the column types of the ERP database they stand for.
-- Dates are kept as 'YYYY-MM-DD' text, so that a comparison with a date
-- literal such as '2026-12-31' orders them as dates.

CREATE TABLE t_MeasureUnit (
  FItemID   INTEGER      NOT NULL PRIMARY KEY,
  FNumber   VARCHAR(30)  NOT NULL,
  FName     VARCHAR(80)  NOT NULL
);

CREATE TABLE t_ICItem (
  FItemID      INTEGER      NOT NULL PRIMARY KEY,
  FNumber      VARCHAR(80)  NOT NULL,
  FShortNumber VARCHAR(80)  NOT NULL,
  FName        VARCHAR(255) NOT NULL,
  FModel       VARCHAR(255) NOT NULL DEFAULT '',
  FUnitID      INTEGER      NOT NULL REFERENCES t_MeasureUnit (FItemID),
  -- Item class: 1 purchased, 2 self-made, 7 configured to a bill of materials.
  FErpClsID    SMALLINT     NOT NULL
);

CREATE TABLE ICBom (
  FInterID   INTEGER       NOT NULL PRIMARY KEY,
  FBomNumber VARCHAR(50)   NOT NULL,
  FItemID    INTEGER       NOT NULL REFERENCES t_ICItem (FItemID),
  FQty       DECIMAL(28,10) NOT NULL DEFAULT 1,
  FVersion   VARCHAR(20)   NOT NULL DEFAULT ''
);

-- One row per item, date and BOM: the quantity available to promise on that
-- date, its running total, and the same two before reservations.
CREATE TABLE ICItemATP (
  FItemID           INTEGER        NOT NULL REFERENCES t_ICItem (FItemID),
  FDate             DATETIME       NOT NULL,
  FBomInterID       INTEGER        NOT NULL DEFAULT 0,
  FATPQty           DECIMAL(28,10) NOT NULL DEFAULT 0,
  FTotalATPQty      DECIMAL(28,10) NOT NULL DEFAULT 0,
  FInitiATPQty      DECIMAL(28,10) NOT NULL DEFAULT 0,
  FTotalInitiATPQty DECIMAL(28,10) NOT NULL DEFAULT 0,
  PRIMARY KEY (FItemID, FDate, FBomInterID)
);
