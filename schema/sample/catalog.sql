-- Reference data of the sample site in the catalog database: products, commodities,
-- classification codes and properties. {{YESTERDAY}} stands for yesterday's date (YYYY-MM-DD).

INSERT INTO PRODUCT (PRODUCTID, PRODUCTDESCRIPTION, COMMODITYCODE, UNITCODE, PARTNUMBER, BUYFROMPARTNUMBER,
        MANUFACTURER, PRODUCTEFFECTIVITYDATE, PRODUCTEXPIRYDATE, DISABLED, UNSPSCCode) VALUES
    (100, 'Copy paper A4', 'PAPER', 'BOX', 'P-100', 'SUP-P-100', 'Paperworks', NULL, NULL, 0, '14111507'),
    (200, 'Safety gloves', 'PPE', 'PAIR', 'G-200', 'SUP-G-200', 'SafeHands', NULL, NULL, 0, '46181504'),
    (300, 'Desk lamp', 'OFFICE', 'EACH', 'L-300', 'SUP-L-300', 'Lumen', NULL, '{{YESTERDAY}}', 0, NULL),
    (400, 'Stapler', 'OFFICE', 'EACH', 'S-400', 'SUP-S-400', 'Clamp', NULL, NULL, 1, NULL);

-- Lines of PPE get the properties of group 2; paper and office goods have none.
INSERT INTO COMMODITY (COMMODITYCODE, COMMODITYDESCRIPTION, PROPERTYGROUPID) VALUES
    ('PAPER', 'Paper', NULL),
    ('PPE', 'Personal protective equipment', 2),
    ('OFFICE', 'Office equipment', NULL);

INSERT INTO UNSPSC (UNSPSCCODE, DESCRIPTION) VALUES
    ('14111507', 'Printer or copier paper'),
    ('46181504', 'Protective gloves');

-- Group 1: the header property of the Main Office; group 2: the properties of PPE lines
-- (DATATYPE 3 is enumerated, 1 free text).
INSERT INTO PROPERTY (PROPERTYID, PROPERTYNAME, DEFAULTVALUE, DATATYPE, MANDATORY) VALUES
    (1, 'Size', 'M', 3, 1),
    (2, 'Colour', 'Blue', 1, 0),
    (3, 'Project', '', 1, 0);

INSERT INTO PROPSBYPROPGROUP (PROPERTYGROUPID, PROPERTYID) VALUES
    (1, 3),
    (2, 1),
    (2, 2);

INSERT INTO PROPERTYENUM (PROPERTYID, VALUE) VALUES
    (1, 'S'),
    (1, 'M'),
    (1, 'L'),
    (1, 'XL');
