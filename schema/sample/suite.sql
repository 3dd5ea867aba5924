-- Reference data of the sample site in the suite database: users, offices, warehouses, work
-- centres, formats, business partners, addresses and approval rules.

INSERT INTO NUMBERFORMAT (NUMBERFORMATID, DECIMALSYMBOL, GROUPSYMBOL) VALUES
    (1, '.', ','),
    (2, ',', '.');

INSERT INTO DATEFORMAT (DATEFORMATID, PATTERN) VALUES
    (1, 'MM/DD/YYYY'),
    (2, 'DD.MM.YYYY'),
    (3, 'YYYY-MM-DD');

INSERT INTO ADDRESS (ADDRESSID, NAME1, NAME2, STREET, POSTALCODE, CITY, COUNTRYCODE) VALUES
    (1, 'Example Ltd', 'Main Office', '1 Main Street', '10001', 'Springfield', 'USA'),
    (2, 'Example GmbH', 'Branch Office', 'Hauptstrasse 2', '10115', 'Berlin', 'DEU'),
    (3, 'Example Trading', 'Purchasing', '3 Market Square', '10002', 'Springfield', 'USA');

INSERT INTO COUNTRY (COUNTRYCODE, ISOCODE) VALUES
    ('USA', 'US'),
    ('DEU', 'DE');

INSERT INTO BUSINESSPARTNER (BUSINESSPARTNERID, NAME, ADDRESSID) VALUES
    (1, 'Example Trading', 3);

INSERT INTO OFFICE (OFFICEDESCRIPTION, ADDRESSID, PROPERTYGROUPID) VALUES
    ('Main Office', 1, 1),
    ('Branch Office', 2, NULL);

INSERT INTO WAREHOUSE (WAREHOUSECODE, WAREHOUSEDESCRIPTION, TQSID) VALUES
    ('WH1', 'Central warehouse', '1'),
    ('WH2', 'Spare parts warehouse', ''),
    ('WH3', 'Regional warehouse', '2');

INSERT INTO WORKCENTER (WORKCENTERCODE, WORKCENTERDESCRIPTION) VALUES
    ('CC100', 'Purchasing'),
    ('CC200', 'Maintenance');

INSERT INTO SUITEUSER (USERID, FIRSTNAME, LASTNAME, EMAIL, LOCALEID, DATEFORMAT, NUMBERFORMAT, REQUISITIONRIGHT,
        REQUISITIONADMINRIGHT, REQUISITIONPREFIX, ADDRESSID, OFFICEDESCRIPTION, BUSINESSPARTNERID, PROPERTYGROUPID,
        SHIPTOCONTACT, COSTCENTER, WAREHOUSECODE, APPROVERID, OUTOFOFFICE, SUBSTITUTE) VALUES
    ('alice', 'Alice', 'Adams', 'alice@example.com', 1033, 1, 1, 1, 1, 'AL', 0, 'Main Office', 1, NULL,
        'Alice Adams, room 101', 'CC100', 'WH1', 'carla', 0, NULL),
    ('bruno', 'Bruno', 'Becker', 'bruno@example.com', 1031, 2, 2, 1, 0, 'BR', 0, 'Main Office', 1, NULL,
        'Bruno Becker, Raum 102', 'CC200', 'WH1', 'dmitri', 0, NULL),
    ('carla', 'Carla', 'Conti', 'carla@example.com', 1033, 1, 1, 0, 0, 'CA', 0, 'Main Office', NULL, NULL,
        'Carla Conti', 'CC100', 'WH1', NULL, 0, NULL),
    ('dmitri', 'Dmitri', 'Dahl', 'dmitri@example.com', 1033, 1, 1, 0, 0, 'DD', 0, 'Main Office', NULL, NULL,
        'Dmitri Dahl', 'CC100', 'WH1', NULL, 0, NULL),
    ('erik', 'Erik', 'Engel', 'erik@example.com', 1031, 2, 2, 0, 0, 'ER', 0, 'Main Office', NULL, NULL,
        'Erik Engel', 'CC200', 'WH2', NULL, 1, 'carla'),
    ('fatima', 'Fatima', 'Farouk', 'fatima@example.com', 1033, 3, 1, 1, 1, 'FA', 0, 'Main Office', 1, NULL,
        'Fatima Farouk, room 100', 'CC100', 'WH1', 'carla', 0, NULL);

INSERT INTO USERWAREHOUSE (USERID, WAREHOUSECODE) VALUES
    ('alice', 'WH1'),
    ('alice', 'WH2'),
    ('alice', 'WH3'),
    ('bruno', 'WH1'),
    ('fatima', 'WH1'),
    ('fatima', 'WH2');

INSERT INTO ADMINOFFICE (USERID, OFFICEDESCRIPTION) VALUES
    ('fatima', 'Main Office');

-- Baskets of the Main Office: carla approves implicitly (step I1), dmitri explicitly (X1);
-- lines of safety equipment also need dmitri (X2).
INSERT INTO APPROVALRULE (RULEID, DOCUMENTTYPE, OFFICEDESCRIPTION, COMMODITYCODE, LINKNAME, COMPARISON, LINKVALUE,
        APPROVERID, APPROVALID, DESCRIPTION, DETAILEDDESCRIPTION, SEQUENCENUMBER, APPROVALTYPE, ENTRYEMAIL,
        APPROVALSTATUS) VALUES
    (1, 5, 'Main Office', NULL, NULL, NULL, NULL, 'carla', 1, 'Office approval',
        'Baskets of the Main Office need the office approval', 'I1', 0, 1, 23),
    (2, 5, 'Main Office', NULL, NULL, NULL, NULL, 'dmitri', 2, 'Budget approval',
        'Baskets of the Main Office need the budget approval', 'X1', 0, 1, 23),
    (3, 6, NULL, 'PPE', NULL, NULL, NULL, 'dmitri', 3, 'Safety equipment',
        'Lines of safety equipment need the safety approval', 'X2', 0, 1, 23);

-- The ERP: integration server 1 ("VK5", the default) serves WH1, server 2 ("VK4") WH3; WH2
-- names no server and takes the default.
INSERT INTO ERPBACKEND (TQSID, BACKENDTYPE, COMPONENTID, ISDEFAULT) VALUES
    (1, 'VK5', 'ERP-VK5-MAIN', 1),
    (2, 'VK4', 'ERP-VK4-REGIONAL', 0);

INSERT INTO ERPSTOCK (WAREHOUSECODE, ITEM, ONHAND, ALLOCATED, ONHOLD, ONORDER) VALUES
    ('WH1', 'P-100', 500, 20, 0, 100),
    ('WH1', 'G-200', 120, 10, 5, 50),
    ('WH1', 'L-300', 15, 0, 0, 0),
    ('WH1', 'S-400', 40, 0, 0, 0),
    ('WH3', 'G-200', 10, 3, 2, 5);
