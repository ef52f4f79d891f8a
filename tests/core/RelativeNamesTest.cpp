#include <gtest/gtest.h>

#include "core/RelativeNames.h"
#include "core/TextUtil.h"

using namespace LumraFunctions;

namespace {

struct NameCase {
    const char* path;
    const char* addonName;
    const char* relativeName;
};

TEST(RelativeNames, AddonAndRelativeNamesFromPaths) {
    const NameCase cases[] = {
        {"/g/WoW/Interface/AddOns/X/Y.lua", "X", "Interface\\AddOns\\X\\Y.lua"},
        {"\\g\\WoW\\Interface\\DisabledAddOns\\Z\\Sub\\a.lua", "Z", "Interface\\DisabledAddOns\\Z\\Sub\\a.lua"},
        {"/g/WoW/interface/addons/x/", "x", "interface\\addons\\x"},
        {"/g/WoW/Interface/AddOns", "", "Interface\\AddOns"},
        {"/g/WoW/Interface/DisabledAddons/Q", "Q", "Interface\\DisabledAddons\\Q"},
        {"Lumora.txt", "Lumora.txt", "Lumora.txt"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BuildAddOnNameFromAbsPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.addonName));
        EXPECT_EQ(BuildAddOnFileNameFromAbs(QString::fromUtf8(c.path)), QString::fromUtf8(c.relativeName));
    }
}

TEST(RelativeNames, TrimStringCutsAfterFirstMarkerIgnoringCase) {
    EXPECT_EQ(TrimString(QStringLiteral("Interface\\"), QStringLiteral("\\a\\INTERFACE\\AddOns\\X")),
              QStringLiteral("AddOns\\X"));
    EXPECT_EQ(TrimString(QStringLiteral("Missing"), QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(RelativeNames, CompilationItemDictionary) {
    const QStringList names{QStringLiteral("Interface\\AddOns\\X\\X.toc"),
                            QStringLiteral("Interface\\AddOns\\X\\Sounds\\a.wav"),
                            QStringLiteral("Interface\\AddOns\\Y\\Sub\\b.lua"), QStringLiteral("Lumora.txt")};
    const LumoraItemDictionary items = BuildLumoraFileList(names, false);
    EXPECT_EQ(items.value(QStringLiteral("x"), -1), 1);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\X"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\X\\Sounds"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\Y"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Interface\\AddOns\\Y\\Sub"), -1), 0);
    EXPECT_EQ(items.value(QStringLiteral("Lumora.txt"), -1), 0);
    EXPECT_FALSE(items.contains(QStringLiteral("Y")));
    EXPECT_FALSE(items.contains(QStringLiteral("Interface\\AddOns\\X\\X.toc")));
    EXPECT_EQ(items.size(), 6);

    const LumoraItemDictionary withFiles = BuildLumoraFileList(names, true);
    EXPECT_TRUE(withFiles.contains(QStringLiteral("interface\\addons\\x\\x.toc")));
    EXPECT_TRUE(withFiles.contains(QStringLiteral("Interface\\AddOns\\Y\\Sub\\b.lua")));
}

TEST(RelativeNames, InterfaceVersionText) {
    const std::pair<qint32, const char*> cases[] = {
        {110, "1.1.0"}, {1800, "1.8.0"}, {11200, "1.12.0"}, {100200, "10.2.0"}, {20003, "2.0.3"},
        {0, ""},        {99, ""},        {-1100, ""},       {1234567, ""},
    };
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(StrInterfaceVersion(number), QString::fromUtf8(text));
    }
}

TEST(RelativeNames, EnabledAndDisabledLocations) {
    EXPECT_EQ(EnabledName(QStringLiteral("Interface\\disabledaddons\\X\\X.toc")),
              QStringLiteral("Interface\\AddOns\\X\\X.toc"));
    EXPECT_EQ(DisabledLocation(QStringLiteral("Interface\\AddOns\\X\\X.toc")),
              QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc"));
    EXPECT_EQ(DisabledLocation(QStringLiteral("Lumora.txt")), QStringLiteral("Lumora.txt"));
}

TEST(TextUtil, LeadingNumber) {
    const std::pair<const char*, qint64> cases[] = {
        {"12abc", 12}, {"3.7", 3}, {"  -4", -4}, {"abc", 0}, {"", 0}, {"+8", 8}, {"2 0", 2},
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextUtil::leadingNumber(QString::fromUtf8(text)), number);
    }
}

} // namespace
