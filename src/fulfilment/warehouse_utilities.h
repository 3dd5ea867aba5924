// Export of a send set (module WarehouseUtilities): the warehouse-order document written into
// the export folder or published with the lines' external attachments; each line of the set is
// then marked sent.
//
// To the export folder a set is one unit of work under its basket's lock: the lines re-checked,
// the document written under a temporary name and the lines moved to 25; the document takes its
// name when the unit commits. To the publisher it goes in three steps: a unit re-checks the lines,
// builds the document, guards the attachments and commits a send attempt; the hand-over runs
// with no database work; a unit writes the document id back, moves the lines to 25 and closes the
// attempt (when that unit fails, a unit of its own records the answer on the attempt).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"

namespace stovial::fulfilment {

// What became of a set given to SendToCollaborationWH.
struct ExportOutcome {
  int16_t lines = 0;     // lines moved to 25
  std::string heldBack;  // why the set waits, nothing of it handed over (a refused attachment path)
};

// Exports the set's lines that are still approved and held by no open send attempt (none left:
// nothing is done) and moves them to 25. A hand-over that raises leaves its attempt open and the
// error goes on; any other error fails the set with nothing of it kept.
ExportOutcome SendToCollaborationWH(DictionaryPtr& set, bool toFile);

// Marks one line sent: the set's document rule when the line names none, SENDTOFILE 1 (to file)
// or the published DOCUMENTID, and the move from 23 to 25 with its log row.
void markLineSent(int32_t requisitionId, int32_t lineNumber, int32_t ruleId, bool toFile, int32_t documentId);

}  // namespace stovial::fulfilment
