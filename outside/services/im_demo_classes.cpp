/*
 * Seeds a store with two levels of industry classes, then two users, one filed under class 40/43.
 */
#include "outside/services/im_demo_classes.h"

#include "outside/services/im_store.h"

namespace services {

void AddDemoIndustryClasses(ImStore& store) {
    // This one account stands for the whole batch: once it exists, neither the classes nor the
    // second user are checked or added.
    if (store.LookUpLogin(kDemoClassedAccount).id > 0) return;
    store.AddClass(kDemoHashClass, 0, "五金#建材");
    store.AddClass(kDemoHashSubClass, kDemoHashClass, "#特种");
    store.AddClass(kDemoNamelessSub, kDemoHashClass, "");
    store.AddClass(kDemoPlainSub, kDemoHashClass, "建筑材料");
    store.AddClass(kDemoNamelessClass, 0, "");
    store.AddClass(kDemoLeafClass, 0, "化工");
    improto::UserRecord classed;
    classed.name = "孙丽";
    classed.company = "佛山建达建材有限公司";
    classed.classId = kDemoHashClass;
    classed.subclassId = kDemoPlainSub;
    store.AddUser(classed, kDemoClassedAccount, "demo1234");
    // The class fields are left unset, which keeps this user outside the classes.
    improto::UserRecord unclassed;
    unclassed.name = "周强";
    unclassed.company = "个体经营";
    store.AddUser(unclassed, kDemoUnclassedAccount, "demo1234");
}

}  // namespace services
