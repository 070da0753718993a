#include "outside/services/im_demo_friends.h"

#include <string>
#include <vector>

#include "outside/services/im_store.h"

namespace services {

namespace {

constexpr int kDemoOwner = 10001;
constexpr int kFirstId = 10101;
constexpr int kCircle = 36;

}  // namespace

void AddDemoFriendCircle(ImStore& store) {
    if (store.FriendIds(kDemoOwner).size() >= static_cast<size_t>(kCircle)) return;
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙"};
    static const char* const given[] = {"建国", "丽华", "志强", "秀英", "海涛", "晓明"};
    static const char* const trades[] = {"电子", "机械", "纺织", "五金", "塑胶", "照明"};
    static const char* const cities[] = {"深圳", "东莞", "宁波", "温州", "苏州", "佛山"};
    static const int classes[][2] = {{10, 11}, {20, 21}, {30, 31}, {20, 22}, {10, 12}, {30, 32}};
    std::vector<improto::UserRecord> records;
    for (int i = 0; i < kCircle; ++i) {
        improto::UserRecord r;
        r.id = kFirstId + i;
        r.name = std::string(surnames[i % 12]) + given[i % 6];
        r.sex = i % 2;
        // Every account of the service names its business (every fifth is a sole trader), as the
        // lists show it on each row's first line; every seventh has no e-mail: the cards cope.
        r.company = i % 5 != 4 ? std::string(cities[(i / 6) % 6]) + trades[i % 6] + "有限公司"
                               : std::string(cities[(i / 6) % 6]) + "个体经营";
        if (i % 7 != 6) r.email = "friend" + std::to_string(i) + "@example.com";
        r.mobile = "1390000" + std::to_string(1000 + i);
        r.homepage = i % 3 == 0 ? "http://www.demo" + std::to_string(i) + ".example.com" : std::string();
        r.classId = classes[i % 6][0];
        r.subclassId = classes[i % 6][1];
        records.push_back(r);
    }
    for (int id : store.AddUsers(records))
        if (id > 0) store.AddFriendship(kDemoOwner, id);
}

}  // namespace services
