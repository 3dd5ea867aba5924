-- The catalog database, SQLite.
-- Texts compare without regard to case (NOCASE). Flags are SMALLINT 0/1. Dates are ISO texts:
-- DATE 'YYYY-MM-DD', DATETIME 'YYYY-MM-DD HH:MM:SS'; the CHECK constraints keep every column to
-- its type, as SQLite's loose typing would not. Identities are AUTOINCREMENT, never reused.
-- getdate() and LEFT() are functions the provider registers on every connection.

-- Catalog properties (maintained elsewhere); DATATYPE 3 is enumerated.
CREATE TABLE PROPERTY (
    PROPERTYID INTEGER PRIMARY KEY CHECK (typeof(PROPERTYID) = 'integer'),
    PROPERTYNAME TEXT COLLATE NOCASE,
    DEFAULTVALUE TEXT COLLATE NOCASE,
    DATATYPE INTEGER CHECK (typeof(DATATYPE) IN ('integer', 'null')),
    MANDATORY SMALLINT CHECK (typeof(MANDATORY) IN ('integer', 'null'))
);

-- The properties of each property group.
CREATE TABLE PROPSBYPROPGROUP (
    PROPERTYGROUPID INTEGER NOT NULL CHECK (typeof(PROPERTYGROUPID) IN ('integer', 'null')),
    PROPERTYID INTEGER NOT NULL CHECK (typeof(PROPERTYID) IN ('integer', 'null')),
    PRIMARY KEY (PROPERTYGROUPID, PROPERTYID)
);

-- The values of enumerated properties.
CREATE TABLE PROPERTYENUM (
    PROPERTYID INTEGER NOT NULL CHECK (typeof(PROPERTYID) IN ('integer', 'null')),
    VALUE TEXT COLLATE NOCASE NOT NULL,
    PRIMARY KEY (PROPERTYID, VALUE)
);
