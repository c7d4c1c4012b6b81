/*
 * Copies the fields of an item answer, all read under item_get_response/item/, into an ItemRecord.
 * Most pass through unchanged; title, descriptions, props, SKUs, price and the coded flags are
 * rewritten by the field transforms using the run's options. Basic fields and descriptions are
 * read by separate calls, so the caller can log between them, and neither call sets num_iid or
 * picture_list.
 */
#include "collect/item/item_fields.h"

#include <array>
#include <string>
#include <vector>

namespace quorvane {
namespace {

const std::string base = "item_get_response/item/";

}  // namespace

void read_basic_fields(const XmlDocument& answer, const ItemOptions& o, ItemRecord& item) {
    auto text = [&](const std::string& path) { return answer.get_text(base + path); };
    item.title = apply_replacements(clean_title(text("title")), o);
    item.cid = text("cid");
    item.seller_cids = text("seller_cids");
    item.location_state = text("location/state");
    item.location_city = text("location/city");
    item.price = text("price");
    item.num = text("num");
    item.features = text("features");
    item.item_size = text("item_size");
    item.item_weight = text("item_weight");
    // The 14 food_security values are read in the order of food_security_keys and joined into one
    // field by food_security_text.
    std::array<std::string, 14> food;
    for (size_t i = 0; i < food.size(); ++i) {
        food[i] = text(std::string("food_security/") + food_security_keys[i]);
    }
    item.food_security = food_security_text(food);
    item.valid_thru = text("valid_thru");
    item.freight_payer = freight_payer_code(text("freight_payer"), o.layout_4x_selected);
    item.ems_fee = text("ems_fee");
    item.express_fee = text("express_fee");
    item.post_fee = text("post_fee");
    item.list_time = text("list_time");
    item.props = props_text(text("props"));
    item.modified = text("modified");
    item.approve_status = approve_status_code(text("approve_status"));
    item.has_warranty = warranty_code(text("has_warranty"));
    int found = 0;
    // SKU children are addressed 1-based, e.g. skus/@1/price for the first. A count of 0 leaves
    // skus empty before sku_text.
    const int sku_count = answer.child_count(base + "skus", found);
    std::vector<SkuValues> skus;
    for (int i = 1; i <= sku_count; ++i) {
        const std::string sku = "skus/@" + std::to_string(i) + "/";
        skus.push_back({text(sku + "price"), text(sku + "quantity"), text(sku + "outer_id"),
                        text(sku + "properties")});
    }
    item.skus = sku_text(skus, o);
    // The price read above is replaced by its adjusted form here, after the SKUs have been
    // rewritten with the same options.
    item.price = adjusted_price(item.price, o);
    item.input_pids = text("input_pids");
    item.input_str = text("input_str");
    item.outer_id = text("outer_id");
    item.property_alias = property_alias_text(text("property_alias"));
}

void read_descriptions(const XmlDocument& answer, const ItemOptions& o, ItemRecord& item) {
    auto text = [&](const std::string& path) { return answer.get_text(base + path); };
    item.desc = apply_replacements(clean_description(text("desc")), o);
    item.wireless_desc = apply_replacements(clean_wireless_description(text("wireless_desc")), o);
}

}  // namespace quorvane
