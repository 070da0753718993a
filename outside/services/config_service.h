// The configuration service: GET /reqcfgtime.php answers the stamp of the values, GET
// /reqcfg.php the values as UTF-8 XML (<cfglist><cfg cfgname=".." cfgvalue=".."/>...</cfglist>).
//
// Values live in the state database in the order they were added; names are kept as given,
// so a list may carry the same name twice or in two letter cases. In an answered value
// "{base}" becomes the host's base URL, "{upload_port}" its upload port and "{relay_port}"
// its relay port, so the defaults (every url_* key at "{base}/<name without url_>.php", and
// url_post_marketing_wb with "?op=wb" after it since the client appends "&sid=" to it; the
// other page addresses at "{base}/<name>.php", upload_srv_* and tcp_transfer_srv_* at
// 127.0.0.1 and the ports) follow whatever ports the host took. Texts are UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace services {

class Server;

// Replaces the value of every entry spelled exactly so; appends one when there is none.
void SetConfigValue(Server& server, const std::string& name, const std::string& value);
// Appends an entry even when the name is present.
void AddConfigValue(Server& server, const std::string& name, const std::string& value);
void RemoveConfigValue(Server& server, const std::string& name);
void ClearConfigValues(Server& server);
// The entries as stored, placeholders not filled in.
std::vector<std::pair<std::string, std::string>> ConfigValues(Server& server);

// The stamp text is answered as it is stored, so a test can make it anything.
void SetConfigStamp(Server& server, const std::string& stamp);
std::string ConfigStamp(Server& server);
// Adds one to the stamp's number.
void BumpConfigStamp(Server& server);

// How often an endpoint ("/reqcfgtime.php", "/reqcfg.php") was asked.
int ConfigRequestCount(Server& server, const std::string& path);

}  // namespace services
