// The user-face endpoints of the product's web service. url_query_userface
// (/query_userface.php?sessionid=&uid=) answers a user's face: a system face
// (<lmr><fid>N</fid><uid>U</uid></lmr>) or a custom picture (fid 0 with last_time, url and md5);
// a user who never chose one is answered without fid. url_upload_userface
// (/upload_userface.php?sessionid=&fid=&url=&md5=) sets the session's own user's face, which
// the next query reflects. Both need a live IM session. The demo's custom pictures are served
// at /faces/<name>.png.
#pragma once

#include <string>

namespace services {

class Server;

struct UserFace {
    int fid = 0;  // 1..25 a system face; 0 a custom picture
    std::string lastTime, url, md5;
};

// The highest system face number (skins/user/sysfaces/1.png to 25.png).
constexpr int kSystemFaceCount = 25;

void InstallFaceService(Server& server);
// Sets a user's face as an update would (tests, demo data).
void SetUserFace(Server& server, int userId, const UserFace& face);
// A user's stored face; false when the user never chose one.
bool StoredUserFace(Server& server, int userId, UserFace* face);

}  // namespace services
