-- Brings a requisition database made by an earlier build up to date: every statement leaves a
-- database that has it as it is. The send runs it on first use; requisition.sql makes the same.

-- What the send handed to a system outside the database (an ERP order, a publisher hand-over),
-- committed before the call and closed with the answer. LINENUMBERS lists the lines in the
-- order placed ("1,3"), OPENLINES those the attempt still holds: while STATE is 'open' no send
-- offers them again, until an operator resolves it. KIND is 'order' (BACKEND the ERP back end's
-- component id, TQSID its integration server) or 'publish' (BACKEND the publisher's ProgID).
CREATE TABLE IF NOT EXISTS SENDATTEMPT (
    SENDATTEMPTID INTEGER PRIMARY KEY AUTOINCREMENT,
    REQUISITIONID INTEGER NOT NULL CHECK (typeof(REQUISITIONID) IN ('integer', 'null')),
    REQUISITIONERPREFIX TEXT COLLATE NOCASE,
    LINENUMBERS TEXT COLLATE NOCASE NOT NULL,
    OPENLINES TEXT COLLATE NOCASE,
    KIND TEXT COLLATE NOCASE NOT NULL,
    BACKEND TEXT COLLATE NOCASE,
    TQSID INTEGER CHECK (typeof(TQSID) IN ('integer', 'null')),
    DOCUMENTRULEID INTEGER CHECK (typeof(DOCUMENTRULEID) IN ('integer', 'null')),
    ATTEMPTDATE DATETIME CHECK (ATTEMPTDATE IS NULL OR ATTEMPTDATE = datetime(ATTEMPTDATE)),
    STATE TEXT COLLATE NOCASE NOT NULL,
    ANSWER TEXT COLLATE NOCASE
);
CREATE INDEX IF NOT EXISTS SENDATTEMPT_STATE_REQUISITIONID ON SENDATTEMPT (STATE, REQUISITIONID);

-- The send's selection reads approved headers in id order and the entries that hold baskets back.
CREATE INDEX IF NOT EXISTS REQUISITIONHEADER_HEADERSTATUS_REQUISITIONTYPE_REQUISITIONID
    ON REQUISITIONHEADER (HEADERSTATUS, REQUISITIONTYPE, REQUISITIONID);
CREATE INDEX IF NOT EXISTS ERRORLOG_ERRORTYPE_ERRORSOURCE_ERRORMESSAGEID
    ON ERRORLOG (ERRORTYPE, ERRORSOURCE, ERRORMESSAGEID);

-- An add finds the open line it merges into by product and basket, a close the sent lines by
-- type and send date, neither walking all the lines of a product or of a user.
CREATE INDEX IF NOT EXISTS REQUISITIONLINE_OPEN_PRODUCTID_REQUISITIONID
    ON REQUISITIONLINE (PRODUCTID, REQUISITIONID) WHERE LINESTATUS = 21;
CREATE INDEX IF NOT EXISTS REQUISITIONLINE_SENT_REQUISITIONTYPE_DATESEND
    ON REQUISITIONLINE (REQUISITIONTYPE, DATESEND) WHERE LINESTATUS = 25;
