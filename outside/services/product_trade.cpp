// The trade side of the product service that the compose pages reach outside the catalogue: the
// information id. Kept apart from the catalogue's answers (product_kinds.cpp).
#include <ctime>

#include "outside/services/product_internal.h"

namespace services::product {

// "module=1" is the search module, "module=2" the trade module (the engine's number plus one).
// The id is a product row reserved for the signed-in user; its module stays -1 (no list shows
// it) until the publication's report names it, and the save of that id fills it in.
void InformationId(Call& c) {
    const int64_t module = GetInt(c.query, "module", 0) - 1;
    if (module < 0 || module > 1) {
        c.Number(0);
        return;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    Exec(c.db, "INSERT INTO ps_products(user, clsid, content, piclist, status, addtime) VALUES(?, 0, '', '', 0, ?)",
         {int64_t{c.user}, now});
    c.Text(std::to_string(sqlite3_last_insert_rowid(c.db)) + ";" + std::to_string(now));
}

}  // namespace services::product
