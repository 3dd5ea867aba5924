// The warehouse-order XML document of a send set (module XMLRequisition): a BizTalk envelope
// with one Warehouse document (requisitioner, reference number, header properties, one
// WarehouseOrderLine per entry, and the publisher's routing block unless written to a file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/recordset.h"
#include "platform/dictionary.h"
#include "platform/xml.h"

namespace stovial::fulfilment {

inline constexpr const char* kBizTalkNamespace = "urn:schemas-biztalk-org:BizTalk/biztalk-0.81.xml";
// The host setting holding the organisation identifier of the two document namespaces.
inline constexpr const char* kOrganisationSetting = "organisation";

// "urn:schemas-biztalk-org:" organisation "/WarehouseOrder" and ".../Address".
std::string warehouseOrderNamespace();
std::string addressNamespace();

// A property name as an element name (xml::ncName): " ", ")", "(", "/", "?", "'" and every
// other character an XML name does not allow become "_" ("_" for an empty name, "_" before a
// first character that cannot start one). Letters, digits and marks of other scripts are kept
// where XML 1.0 names allow them.
std::string propertyElementName(const std::string& propertyName);

// The document of the set. Where a stored text holds characters XML does not allow, the document
// has U+FFFD in their place and one operator log entry names each line (or the basket) and
// element so written; the database keeps the values.
std::shared_ptr<xml::Document> CreateXMLDocumentWH(DictionaryPtr& set, bool toFile);

void addHeaderXMLNodesWH(xml::Element& warehouse, const db::RecordsetPtr& header,
                         const db::RecordsetPtr& headerProperties, xml::Document& document);
xml::Element CreateXMLRequisitionLineNodeWH(const db::RecordsetPtr& lines, const db::RecordsetPtr& lineProperties,
                                            int32_t requisitionId, int32_t lineNumber, xml::Document& document);
xml::Element CreateXMLForOneRequisitionLineWH(const db::RecordsetPtr& lines, const db::RecordsetPtr& lineProperties,
                                              xml::Document& document);
void addLineXMLNodeWH(xml::Element& line, const db::RecordsetPtr& lines, xml::Document& document,
                      const std::string& column);
xml::Element CreateAddressXMLNodeWH(int32_t& addressId, xml::Document& document, const std::string& name);
void getUNSPSCTags(xml::Element& line, int32_t productId, xml::Document& document);

}  // namespace stovial::fulfilment
