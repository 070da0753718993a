/*
 * Loads two plug-in modules and checks which dialog template is used when the modules and the
 * program register the same ids. Templates are registered first, each with its owner in its
 * caption. Then a table of cases selects a resource handle, has a module or the program create a
 * dialog, and compares the caption that comes back. Captions therefore identify the chosen
 * template. Registrations and the selected handle are process-wide, so the test undoes them at the
 * end.
 */
#include <string>

#include "framework_test_support.h"

namespace {

using fwtest::FrameworkTest;

// One of the two plug-in stand-ins (tests/modules/dialog_module.cpp), loaded as the host loads
// plug-ins.
struct DialogModule {
    // The exports are found by name and cast to their signatures, which must match the module's
    // definitions, as the compiler cannot check them. A name that is not found leaves a null
    // pointer.
    explicit DialogModule(const char* file)
        : handle(LoadLibraryA((std::string(AFX_TEST_MODULE_DIR "/") + file).c_str())) {
        EXPECT_NE(handle, nullptr) << file << ": " << platform::LastModuleError();
        moduleHandle = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(handle, "ModuleHandle"));
        registerOwn = reinterpret_cast<void (*)(UINT, const char*)>(GetProcAddress(handle, "RegisterOwnTemplate"));
        ownClass = reinterpret_cast<BOOL (*)(UINT, char*, int)>(GetProcAddress(handle, "OwnClassCaption"));
        plain = reinterpret_cast<BOOL (*)(UINT, BOOL, char*, int)>(GetProcAddress(handle, "PlainCaption"));
    }
    HMODULE handle;
    HINSTANCE (*moduleHandle)() = nullptr;
    void (*registerOwn)(UINT, const char*) = nullptr;
    BOOL (*ownClass)(UINT, char*, int) = nullptr;
    BOOL (*plain)(UINT, BOOL, char*, int) = nullptr;
};

// Says whose code makes the dialog: a module's own class, the framework class called in a module
// with or without its module state, or the program itself.
enum class Maker { kOwnClass, kPlainManaged, kPlainUnmanaged, kProgram };

// The caption of the template the dialog was made from; "" when it could not be made.
std::string Made(DialogModule* module, Maker maker, UINT id) {
    char caption[64] = {};
    BOOL made = FALSE;
    // The module pointer is null in the program's cases, so only the other three branches may use
    // it.
    switch (maker) {
        case Maker::kOwnClass: made = module->ownClass(id, caption, sizeof caption); break;
        case Maker::kPlainManaged: made = module->plain(id, TRUE, caption, sizeof caption); break;
        case Maker::kPlainUnmanaged: made = module->plain(id, FALSE, caption, sizeof caption); break;
        case Maker::kProgram: {
            CDialog dlg(id, nullptr);
            made = dlg.Create(id, nullptr);
            if (made) {
                // The caption has to be read before DestroyWindow, while there is still a window
                // to ask.
                dlg.GetWindowText(caption, sizeof caption);
                dlg.DestroyWindow();
            }
            break;
        }
    }
    return made ? caption : "";
}

// A null module registers the template as shared by all, while the program's own handle makes it
// the program's.
void RegisterForProgram(UINT id, const char* caption, HINSTANCE module) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 40;
    t.cy = 20;
    t.caption = caption;
    platform::ui::RegisterDialogTemplate(id, t, module);
}

TEST_F(FrameworkTest, EachModuleFindsItsOwnTemplateWhereIdsCollide) {
    DialogModule a("afx_dialog_module_a.so");
    DialogModule b("afx_dialog_module_b.so");
    ASSERT_TRUE(a.moduleHandle && b.moduleHandle && a.registerOwn && a.ownClass && a.plain);
    // Each module must see itself under the handle the loader returned, because templates are
    // looked up by that handle.
    ASSERT_EQ(a.moduleHandle(), static_cast<HINSTANCE>(a.handle));
    ASSERT_EQ(b.moduleHandle(), static_cast<HINSTANCE>(b.handle));
    HINSTANCE program = AfxGetInstanceHandle();
    // The ids cover the possible overlaps: 9000 is in both modules, 9001 is shared, 9002 is in B
    // alone, 9003 is in A and the program, and 9004 is nowhere.
    a.registerOwn(9000, "A 9000");
    b.registerOwn(9000, "B 9000");
    RegisterForProgram(9001, "shared 9001", nullptr);
    b.registerOwn(9002, "B 9002");
    a.registerOwn(9003, "A 9003");
    RegisterForProgram(9003, "program 9003", program);

    struct Case {
        const char* name;
        DialogModule* module;
        Maker maker;
        HINSTANCE selected;  // the process-wide resource handle; null: the program's
        UINT id;
        const char* expected;
    } cases[] = {
        {"A's class", &a, Maker::kOwnClass, nullptr, 9000, "A 9000"},
        {"B's class", &b, Maker::kOwnClass, nullptr, 9000, "B 9000"},
        {"A's class, B's resources selected", &a, Maker::kOwnClass, b.handle, 9000, "A 9000"},
        {"B's class, A's resources selected", &b, Maker::kOwnClass, a.handle, 9000, "B 9000"},
        {"A's class, the program's template with the same id", &a, Maker::kOwnClass, nullptr, 9003, "A 9003"},
        {"framework class inside A's module state", &a, Maker::kPlainManaged, b.handle, 9000, "A 9000"},
        {"framework class inside B's module state", &b, Maker::kPlainManaged, a.handle, 9000, "B 9000"},
        // Without a template of its own the module falls back as before.
        {"A's class, an id only B has", &a, Maker::kOwnClass, nullptr, 9002, "B 9002"},
        {"A's class, a shared id", &a, Maker::kOwnClass, nullptr, 9001, "shared 9001"},
        // Code with no module of its own: the selected resource module, then shared, then any.
        {"framework class outside a module state", &a, Maker::kPlainUnmanaged, b.handle, 9000, "B 9000"},
        {"program, A selected", nullptr, Maker::kProgram, a.handle, 9000, "A 9000"},
        {"program, B selected", nullptr, Maker::kProgram, b.handle, 9000, "B 9000"},
        {"program, its own selected", nullptr, Maker::kProgram, nullptr, 9003, "program 9003"},
        {"program, shared", nullptr, Maker::kProgram, nullptr, 9001, "shared 9001"},
        {"program, only one module has it", nullptr, Maker::kProgram, nullptr, 9002, "B 9002"},
        {"program, nobody has it", nullptr, Maker::kProgram, nullptr, 9004, ""},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so no case depends on the selection of the one before.
        AfxSetResourceHandle(c.selected);
        EXPECT_EQ(Made(c.module, c.maker, c.id), c.expected) << c.name;
    }
    AfxSetResourceHandle(nullptr);
    // A module state that was entered and not left would still be current here and would steer
    // later lookups.
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState()) << "every module state was left";
    // The loop takes each id for both modules, including pairs that were not registered, such as
    // 9002 for A.
    for (UINT id : {9000u, 9002u, 9003u}) {
        platform::ui::UnregisterDialogTemplate(id, a.handle);
        platform::ui::UnregisterDialogTemplate(id, b.handle);
    }
    platform::ui::UnregisterDialogTemplate(9001);
    platform::ui::UnregisterDialogTemplate(9003, program);
}

}  // namespace
