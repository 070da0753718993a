// The product's web pages that the buddy list opens in the browser: the service pages
// /lmr/c8, /lmr/c9 and /lmr/c11 (?sessionid=, the signed-in user's pages) and the home page at
// the address of url_lumora_website; the micro-blog bind, login and check pages
// (/microblog_qq_bind.php, /microblog_sina_bind.php, /web_lumora_weibo_login.php,
// /web_lumora_weibo_check.php/uid=<id>&sssid=<session>), the news case page
// (/news_case_more.php), and the SEO service and diagnosis comment pages (/mkt_seo.php,
// /web_check_comment.php). Plain HTML in code page 936 (the suite's narrow text); a session is
// shown as its user number, never echoed.
#pragma once

namespace services {

class Server;

void InstallWebPages(Server& server);

}  // namespace services
