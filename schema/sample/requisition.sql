-- Reference data of the sample site in the requisition database: parameters and document rules.
-- {{SITE}} stands for the site folder, {{TODAY}} and {{YESTERDAY}} for dates (YYYY-MM-DD).

INSERT INTO REQUISITIONPARAMETER (PARAMNAME, PARAMVALUE) VALUES
    ('NUMBEROFDOCUMENTSTOPROCESS', '10'),
    ('NonWorkingDay1', 'Saturday'),
    ('NonWorkingDay2', 'Sunday'),
    ('SendDirectoryWH', '{{SITE}}/export'),
    ('SendFileWH', 'warehouseorder.xml'),
    ('RefetchApprovalRules', 'FALSE');

-- Paper goes to a folder, safety equipment to the ERP, everything else to the publisher.
INSERT INTO DOCUMENTRULES (DOCUMENTRULEID, ORDERSERIES, ORDERTYPE, TOERPSYSTEM, BUSINESSPARTNERID, OFFICEDESCRIPTION,
        COMMODITYCODE, CURRENCYCODE, DOCUMENTTYPEID, DATEFROM, DATETO, COSTFROM, COSTTO, RULEDESCRIPTION,
        BUYERAPPROVAL, MTNRECEIPTS, PURCHASEOFFICE, TOCONSOLIDATE, REQUISITIONTYPE, SENDTOFILE,
        SOURCEOFREQUISITION, RECEIVINGMODE, INSPECTION, INSPECTIONMODE, COLLABORATIONUSER) VALUES
    (1, NULL, NULL, 0, NULL, NULL, 'PAPER', 'EUR', 'WAREHOUSEORDER', NULL, NULL, NULL, NULL,
        'Paper: warehouse-order document to the export folder', 0, 0, NULL, 0, 1, 1, NULL, NULL, NULL, NULL, NULL),
    (2, 'WO1', 'WHO', 1, NULL, NULL, 'PPE', 'EUR', 'WAREHOUSEORDER', NULL, NULL, NULL, NULL,
        'Safety equipment: warehouse order in the ERP', 0, 0, NULL, 0, 1, 0, NULL, NULL, NULL, NULL, NULL),
    (3, NULL, NULL, 0, NULL, NULL, NULL, 'EUR', 'WAREHOUSEORDER', NULL, NULL, NULL, NULL,
        'Everything else: warehouse-order document to the publisher', 0, 0, NULL, 0, 1, 0, NULL, NULL, NULL, NULL,
        'fatima');
