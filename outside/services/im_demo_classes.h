// Industry classes with the awkward names the IM network's class tree can hold, and demo users
// in them and outside any class, for the trade pages' class lists. The services program adds
// them; tests start from the plain demo data and add them when they need them.
#pragma once

namespace services {

class ImStore;

// Class ids of the additions.
constexpr int kDemoHashClass = 40;      // "五金#建材": the list shows "五金"
constexpr int kDemoHashSubClass = 41;   // "#特种": an empty entry
constexpr int kDemoNamelessSub = 42;    // a sub-class without a name: skipped
constexpr int kDemoPlainSub = 43;       // "建筑材料"
constexpr int kDemoNamelessClass = 50;  // a top-level class without a name: skipped
constexpr int kDemoLeafClass = 60;      // "化工": a top-level class without sub-classes

// Demo accounts (password "demo1234"): one in class 40/43, one without a classification.
constexpr const char* kDemoClassedAccount = "sunli";
constexpr const char* kDemoUnclassedAccount = "zhouqiang";

// Adds the classes and the two users once: a database that has them is left as it is.
void AddDemoIndustryClasses(ImStore& store);

}  // namespace services
