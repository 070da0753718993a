// The product's web pages that the buddy list opens in the browser: the service pages
// /lmr/c8, /lmr/c9 and /lmr/c11 (?sessionid=, the signed-in user's pages) and the home page at
// the address of url_lumora_website. Plain HTML in code page 936 (the suite's narrow text); a session is shown as its user
// number, never echoed.
#pragma once

namespace services {

class Server;

void InstallWebPages(Server& server);

}  // namespace services
