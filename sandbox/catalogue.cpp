/*
 * Builds the sandbox catalogue deterministically: one mt19937 seeded with `seed` supplies the
 * random picks, and most other choices cycle on n, the item's index in the whole catalogue. Each
 * shop takes its design and page-info form from its index and gets four categories, one per
 * CategoryForm; each item's index is recorded in its shop and in category n mod 4, and display
 * texts are converted from UTF-8 to GBK.
 */
#include "sandbox/catalogue.h"

#include <cstdio>
#include <random>

#include "text/gbk_conversion.h"

namespace quorvane::sandbox {
namespace {

// Words of titles, and the awkward pieces real titles carry.
const char* const words[] = {"连衣裙", "半身裙", "雪纺衫",   "牛仔裤", "羊毛衫", "风衣",
                             "运动鞋", "帆布包", "真丝围巾", "保温杯", "茶叶",   "蜂蜜"};
// Already XML text: "&amp;" stands for an ampersand and "&amp;amp;" for the text "&amp;"; item n
// takes entry n mod 11.
const char* const awkward[] = {"&amp;", "*", "|", "?", "/", ":", "%", "　", ",", "\"", "&amp;amp;"};
const char* const cities[][2] = {
    {"浙江", "杭州"}, {"广东", "广州"}, {"上海", "上海"}, {"福建", "泉州"}};

// Splits cents into units and two fraction digits: 1234 gives "12.34", 990 gives "9.90".
std::string money(int cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
    return text;
}

}  // namespace

// Returns UTF-8 literals, unlike the GBK item texts.
const char* design_name_utf8(PageDesign design) {
    switch (design) {
        case PageDesign::plain:
            return "普通";
        case PageDesign::wangpu:
            return "旺铺";
        case PageDesign::shop_street:
            return "店铺街";
        case PageDesign::new_tmall:
            return "新天猫";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// Linear scan; the first item with that id, or nullptr.
const Item* Catalogue::find_item(const std::string& num_iid) const {
    for (const Item& item : items) {
        if (item.num_iid == num_iid) {
            return &item;
        }
    }
    return nullptr;
}

int Catalogue::pages_of(size_t item_count) const {
    // A page size of 0 or less counts as 1; the division rounds up, so 30 items at 12 a page give
    // 3 pages and 0 items give 0.
    const auto page = static_cast<size_t>(size.page_size > 0 ? size.page_size : 1);
    return static_cast<int>((item_count + page - 1) / page);
}

Catalogue make_catalogue(const CatalogueSize& size, uint32_t seed) {
    Catalogue catalogue;
    catalogue.size = size;
    catalogue.seed = seed;
    std::mt19937 random(seed);
    // Each call advances the generator, so adding, removing or reordering picks changes every
    // later value for the same seed.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };

    for (int s = 0; s < size.shops; ++s) {
        Shop shop;
        shop.index = static_cast<size_t>(s);
        // Designs cycle with the shop index: shop 5 is wangpu, 5 mod 4 being 1.
        shop.design = static_cast<PageDesign>(s % 4);
        shop.page_info_span = s % 2 == 0;
        for (int c = 0; c < 4; ++c) {
            Category category;
            // Distinct while a shop has under 100 categories; shop 2's category 2 is 100202.
            category.id = std::to_string(100000 + s * 100 + c);
            category.form = static_cast<CategoryForm>(c);
            shop.categories.push_back(category);
        }
        for (int i = 0; i < size.items_per_shop; ++i) {
            const size_t n = catalogue.items.size();
            Item item;
            // Unique per item through 7n + 3: for seed 42 and n 5, 4100000000 + 4200000 + 38 gives
            // 4104200038.
            item.num_iid = std::to_string(4100000000ULL + seed % 1000 * 100000 + n * 7 + 3);
            item.shop = shop.index;
            const std::string id = item.num_iid;

            std::string title = std::string("2024新款") + words[pick(12)] +
                                awkward[n % (sizeof awkward / sizeof *awkward)] + words[pick(12)] +
                                " " + std::to_string(n + 1) + "号";
            item.title = utf8_to_gbk(title);
            // Between 990 and 50989 cents; a pick of 1234 gives 2224, "22.24".
            const int cents = 990 + pick(50000);
            item.price = money(cents);

            // SKU k costs k times 5.00 more, the first has an empty outer id, and its properties
            // key matches the prop picture made for the same k below.
            const int sku_count = static_cast<int>(n % 4);  // 0 to 3
            for (int k = 0; k < sku_count; ++k) {
                item.skus.push_back({money(cents + k * 500), std::to_string(pick(200)),
                                     k == 0 ? "" : "SKU" + id + "-" + std::to_string(k),
                                     "1627207:" + std::to_string(28320 + k) + ";20509:28315"});
            }
            const bool uniform = size.uniform_description_bytes > 0;
            // Non-uniform items get 1 to 5 main pictures by n mod 5.
            const int mains = uniform ? size.uniform_main_pictures : 1 + static_cast<int>(n % 5);
            for (int k = 0; k < mains; ++k) {
                item.main_pictures.push_back({"/bao/uploaded/taobao/i" + std::to_string(k + 1) +
                                                  "/" + id + "_m" + std::to_string(k) + ".jpg",
                                              PictureFormat::jpeg, PictureState::ok});
            }
            for (int k = 0; k < (uniform ? 0 : sku_count); ++k) {
                item.prop_pictures.push_back(
                    {"1627207:" + std::to_string(28320 + k),
                     {"/bao/uploaded/taobao/p/" + id + "_p" + std::to_string(k) + ".png",
                      PictureFormat::png, PictureState::ok}});
            }
            // Description pictures: mostly on the picture space, some
            // outside it, one in seven missing and one in eleven empty.
            const int descs = uniform ? 2 : 2 + static_cast<int>(n % 3);
            for (int k = 0; k < descs; ++k) {
                // Unique per picture, as k stays below 5 (at most 4 pictures).
                const size_t serial = n * 5 + static_cast<size_t>(k);
                Picture picture;
                // Missing is tested before empty: serial 38 is 3 mod 7 and 5 mod 11, so it is
                // missing.
                picture.state = uniform            ? PictureState::ok
                                : serial % 7 == 3  ? PictureState::missing
                                : serial % 11 == 5 ? PictureState::empty
                                                   : PictureState::ok;
                // The state becomes a folder in the path, such as "missing/".
                const char* state_dir = picture.state == PictureState::missing ? "missing/"
                                        : picture.state == PictureState::empty ? "empty/"
                                                                               : "";
                // Only k = 2 is a GIF, as k stays below 4.
                picture.format = k % 3 == 2 ? PictureFormat::gif : PictureFormat::jpeg;
                const char* extension = picture.format == PictureFormat::gif ? ".gif" : ".jpg";
                // One serial in four goes under /img/outside/, a path on_taobao_space does not
                // accept.
                picture.path = (serial % 4 == 1 && !uniform ? std::string("/img/outside/")
                                                            : std::string("/imgextra/taobao/i2/")) +
                               state_dir + id + "_d" + std::to_string(k) + extension;
                item.desc_pictures.push_back(picture);
            }
            // Appended last, since background_pictures counts from the end of desc_pictures.
            item.desc_pictures.push_back(
                {"/imgextra/taobao/bg/" + id + "_bg.png", PictureFormat::png, PictureState::ok});
            item.background_pictures = 1;
            item.wireless_pictures.push_back(
                {"/imgextra/taobao/w/" + id + "_w0.jpg", PictureFormat::jpeg, PictureState::ok});

            const auto& city = cities[n % 4];
            item.location = {{"state", utf8_to_gbk(city[0])}, {"city", utf8_to_gbk(city[1])}};
            // Every third item carries food-safety fields; the others leave the map empty.
            if (n % 3 == 0) {
                for (const char* key :
                     {"contact", "design_code", "factory", "factory_site", "food_additive", "mix",
                      "period", "plan_storage", "prd_license_no", "product_date_end",
                      "product_date_start", "stock_date_end", "stock_date_start", "supplier"}) {
                    item.food_security[key] = utf8_to_gbk(std::string("食品") + key + ",说明");
                }
            }
            // Braced-list elements are evaluated in order, so the picks run cid, num, item_size,
            // item_weight; seller_cids names category n mod 4, the one the item joins below.
            item.fields = {
                {"cid", std::to_string(50010850 + pick(9))},
                {"seller_cids", "," + shop.categories[n % 4].id + ","},
                {"num", std::to_string(10 + pick(990))},
                {"features", n % 2 ? "mall_v:1" : ""},
                {"item_size", "bulk:0.00" + std::to_string(1 + pick(9))},
                {"item_weight", std::to_string(1 + pick(5)) + ".0"},
                {"valid_thru", n % 2 ? "14" : "7"},
                {"freight_payer", n % 3 == 0   ? "seller"
                                  : n % 3 == 1 ? "buyer"
                                               : ""},
                {"ems_fee", "20.00"},
                {"express_fee", "10.00"},
                {"post_fee", "8.00"},
                {"list_time", "2024-03-0" + std::to_string(1 + n % 9) + " 10:00:00"},
                {"modified", "2024-03-1" + std::to_string(n % 9) + " 11:22:33"},
                {"props", "20000:3275069;1627207:28320;1627207:28321"},
                {"approve_status", n % 5 == 4 ? "instock" : "onsale"},
                {"has_warranty", n % 2 ? "true" : "false"},
                {"has_discount", "false"},
                {"has_invoice", "true"},
                {"has_showcase", "false"},
                {"input_pids", "20000"},
                {"input_str", utf8_to_gbk("品牌" + std::to_string(n % 7))},
                {"outer_id", "OUT" + id},
                {"property_alias", utf8_to_gbk("1627207:28320:深红")},
                {"delist_time", "2024-04-01 10:00:00"},
                {"postage_id", "0"},
            };
            // 0 when uniform_description_bytes is 0, leaving descriptions unpadded.
            item.description_padding = static_cast<size_t>(size.uniform_description_bytes);
            item.declared_utf8 = n % 2 == 0;
            item.id_marker = static_cast<int>(n % 4);
            item.title_with_blank = n % 5 == 2;

            // n is the index the item takes at the push_back below.
            shop.items.push_back(n);
            shop.categories[n % 4].items.push_back(n);
            catalogue.items.push_back(std::move(item));
        }
        catalogue.shops.push_back(std::move(shop));
    }
    return catalogue;
}

}  // namespace quorvane::sandbox
