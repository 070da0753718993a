/*
 * Keeps one face row per user in the service's SQLite state and answers it over HTTP as small XML
 * documents. Installation creates the table, fills it with demo rows the first time, and routes
 * requests to Query and Update, which resolve the session first and then go through Load or Store.
 * The helpers that touch the database take no lock themselves: their callers hold StateMutex
 * around them. Replies are built after that lock is released, from values already copied out.
 */
#include "outside/services/face_service.h"

#include <cairo.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "corekit/md5.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "platform/gfx/pictures/picture_codecs.h"

namespace services {

namespace {

constexpr const char* kQueryPath = "/query_userface.php";
constexpr const char* kUpdatePath = "/upload_userface.php";

// The demo's custom face: a 24 x 24 blue square.
// lina's own picture: a portrait as a user would upload one (hair, face, shoulders on a tile),
// so the list shows her as a person, not as a flat square.
std::string DemoPicture() {
    // Drawn and encoded once, on the first call. SeedDemo takes its digest from the same bytes the
    // picture route serves. A changed drawing would not update the digest in a table that already
    // exists.
    static const std::string png = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.55, 0.78, 0.93);  // the sky behind her
        cairo_rectangle(cr, 0, 0, 32, 32);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.80, 0.25, 0.35);  // a red coat
        // An ellipse made from a unit circle: centred at (16, 33) with radii 12 and 10, it reaches
        // up to y = 23, and the tile cuts off the lower part. The path keeps its shape after the
        // restore, which only drops the scaling for what follows.
        cairo_save(cr);
        cairo_translate(cr, 16, 33);
        cairo_scale(cr, 12, 10);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_fill(cr);
        // Painting order matters: the hair goes down first and the smaller face covers its middle.
        // The rectangle starts at 16 - 8.5 = 7.5, so it continues the circle's sides downwards.
        cairo_set_source_rgb(cr, 0.18, 0.12, 0.10);  // long dark hair
        cairo_arc(cr, 16, 13, 8.5, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_rectangle(cr, 7.5, 13, 17, 11);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.98, 0.84, 0.72);  // the face
        cairo_arc(cr, 16, 15, 6, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.18, 0.12, 0.10);  // eyes
        cairo_arc(cr, 13.8, 14.5, 0.9, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, 18.2, 14.5, 0.9, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_destroy(cr);
        std::vector<uint8_t> bytes;
        platform::gfx::codecs::EncodePng(surface, bytes);
        cairo_surface_destroy(surface);
        return std::string(bytes.begin(), bytes.end());
    }();
    return png;
}

std::string Md5Of(const std::string& data) {
    char digest[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), digest);
    return digest;
}

// A NULL column becomes an empty string. The text is fetched before its byte count, so that the
// count is that of the UTF-8 form.
std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// Called with the state lock held.
bool Store(sqlite3* db, int userId, const UserFace& face) {
    sqlite3_stmt* stmt = nullptr;
    // The upsert relies on uid being the primary key. It replaces every other column, so a user
    // who moves to a system face keeps no url or digest from an earlier picture.
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO user_faces(uid, fid, last_time, url, md5) VALUES(?, ?, ?, ?, ?) "
                           "ON CONFLICT(uid) DO UPDATE SET fid = excluded.fid, last_time = excluded.last_time, "
                           "url = excluded.url, md5 = excluded.md5",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int(stmt, 1, userId);
    sqlite3_bind_int(stmt, 2, face.fid);
    // In the order of parameters 3, 4 and 5 of the statement above.
    const std::string* texts[] = {&face.lastTime, &face.url, &face.md5};
    for (int i = 0; i < 3; ++i)
        sqlite3_bind_text(stmt, 3 + i, texts[i]->data(), static_cast<int>(texts[i]->size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
}

// With a null `face` this only tests that a row exists. When it returns false, `*face` is left
// untouched; a statement that cannot be prepared also counts as not found.
bool Load(sqlite3* db, int userId, UserFace* face) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fid, last_time, url, md5 FROM user_faces WHERE uid = ?", -1, &stmt, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_bind_int(stmt, 1, userId);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    if (found && face) {
        face->fid = sqlite3_column_int(stmt, 0);
        // Copied before the finalize, which frees the column memory.
        face->lastTime = Text(stmt, 1);
        face->url = Text(stmt, 2);
        face->md5 = Text(stmt, 3);
    }
    sqlite3_finalize(stmt);
    return found;
}

void Reply(httplib::Response& res, int status, const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    res.status = status;
    res.set_content(out.str(), "text/xml");
}

pugi::xml_document Error(const char* what) {
    pugi::xml_document doc;
    doc.append_child("lmr").append_child("error").text() = what;
    return doc;
}

bool IsWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

void Query(Server& server, const httplib::Request& req, httplib::Response& res) {
    if (server.Im().UserOfSession(req.get_param_value("sessionid")) <= 0) return Reply(res, 403, Error("session"));
    // Missing or non-numeric text gives 0, which the next check refuses.
    const int uid = std::atoi(req.get_param_value("uid").c_str());
    if (uid <= 0) return Reply(res, 400, Error("uid"));
    UserFace face;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        found = Load(server.State(), uid, &face);
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("lmr");
    if (found) root.append_child("fid").text() = face.fid;
    root.append_child("uid").text() = uid;
    // `found` is tested too because fid defaults to 0: a user without a row would otherwise be
    // answered as one with a custom picture.
    if (found && face.fid == 0) {
        root.append_child("last_time").text() = face.lastTime.c_str();
        std::string url = face.url;
        // The demo's pictures live on this host, on whatever port this run has.
        if (url.rfind("{base}", 0) == 0) url.replace(0, 6, server.BaseUrl());
        root.append_child("url").text() = url.c_str();
        root.append_child("md5").text() = face.md5.c_str();
    }
    Reply(res, 200, doc);
}

void Update(Server& server, const httplib::Request& req, httplib::Response& res) {
    const int user = server.Im().UserOfSession(req.get_param_value("sessionid"));
    if (user <= 0) return Reply(res, 403, Error("session"));
    UserFace face;
    const std::string fid = req.get_param_value("fid");
    // Counts only once the digit check below has passed: an empty fid would read as 0, a custom
    // picture, and "7x" as 7.
    face.fid = std::atoi(fid.c_str());
    face.url = req.get_param_value("url");
    face.md5 = req.get_param_value("md5");
    // A system face names one of the shipped pictures; a custom one a web address and its digest.
    const bool valid = !fid.empty() && fid.find_first_not_of("0123456789") == std::string::npos &&
                       (face.fid == 0 ? IsWebAddress(face.url) && face.md5.size() == 32
                                      : face.fid <= kSystemFaceCount);
    if (!valid) return Reply(res, 400, Error("face"));
    // Query sends these for fid 0 only, so whatever came along with a system face is dropped.
    if (face.fid != 0) face.url.clear(), face.md5.clear();
    bool stored = false;
    {
        // One hold of the lock covers reading the highest mark and writing the row, so two updates
        // cannot take the same mark.
        std::lock_guard<std::mutex> g(server.StateMutex());
        // The change mark moves with every update, so friends fetch a replaced picture again.
        sqlite3_stmt* stmt = nullptr;
        // The marks are text, so they are compared as numbers: "10" must beat "9". After seeding,
        // the highest is 1 and empty marks cast to 0, so the first update gets 2.
        long long mark = 1;
        if (sqlite3_prepare_v2(server.State(), "SELECT COALESCE(MAX(CAST(last_time AS INTEGER)), 0) + 1 FROM user_faces",
                               -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            mark = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        face.lastTime = std::to_string(mark);
        stored = Store(server.State(), user, face);
    }
    pugi::xml_document doc;
    doc.append_child("lmr").append_child("result").text() = stored ? 1 : 0;
    Reply(res, stored ? 200 : 500, doc);
}

void SeedDemo(sqlite3* db) {
    // zhangwei and wangfang chose system faces, lina a picture of her own.
    Store(db, 10001, UserFace{5, "", "", ""});
    Store(db, 10003, UserFace{7, "", "", ""});
    Store(db, 10002, UserFace{0, "1", "{base}/faces/10002.png", Md5Of(DemoPicture())});
}

}  // namespace

void InstallFaceService(Server& server) {
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        sqlite3* db = server.State();
        sqlite3_stmt* stmt = nullptr;
        // Asked before the CREATE, after which the table would exist either way. Seeding only a
        // new table keeps the faces users chose across restarts.
        bool exists = false;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'user_faces'", -1, &stmt,
                               nullptr) == SQLITE_OK)
            exists = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS user_faces(uid INTEGER PRIMARY KEY, fid INTEGER NOT NULL, "
                     "last_time TEXT, url TEXT, md5 TEXT)",
                     nullptr, nullptr, nullptr);
        if (!exists) SeedDemo(db);
    }
    // The handlers hold the server by reference, so it must outlive its routes.
    auto query = [&server](const httplib::Request& req, httplib::Response& res) { Query(server, req, res); };
    auto update = [&server](const httplib::Request& req, httplib::Response& res) { Update(server, req, res); };
    server.Http().Get(kQueryPath, query);
    server.Http().Get(kUpdatePath, update);
    server.Http().Post(kUpdatePath, update);
    server.Http().Get("/faces/10002.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(DemoPicture(), "image/png");
    });
}

// Stores the face as given, without Update's checks or a new mark. It takes StateMutex itself, so
// a caller must not already hold it.
void SetUserFace(Server& server, int userId, const UserFace& face) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Store(server.State(), userId, face);
}

// Gives the url as stored: a leading "{base}" is replaced only in Query.
bool StoredUserFace(Server& server, int userId, UserFace* face) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    return Load(server.State(), userId, face);
}

}  // namespace services
