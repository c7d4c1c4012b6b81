#pragma once

#include "collect/item/field_transforms.h"
#include "collect/item/item_record.h"
#include "xml/xml_document.h"

// The fields of an item answer ("item_get_response/item/...") read into the
// record and rewritten for the data package.
namespace quorvane {

// Everything but the descriptions and the pictures; num_iid is the caller's.
void read_basic_fields(const XmlDocument& answer, const ItemOptions& options, ItemRecord& item);

// desc and wireless_desc, cleaned and with the replacements applied.
void read_descriptions(const XmlDocument& answer, const ItemOptions& options, ItemRecord& item);

}  // namespace quorvane
