/*
 * Holds the fixed table of translatable window properties that the language files address by
 * section and ID. Entries are grouped by window, five sections in all, and each section opens with
 * ID 1 for the window's own caption. IDs rise within a section and may skip numbers. One component
 * may appear twice with different properties, as LabelTitlewww does with its caption and its hint.
 * The designed texts are the built-in English.
 */
#include "WindowTranslationIds.h"

namespace sentrovel {

namespace {

// Within each section every ID occurs once, which WindowTranslator::addProperty also requires of a
// window's properties. The TitleCaptions rows carry two column titles in one text, split by CR LF.
// Some designed texts start or end with spaces and are kept as they stand. Components not listed
// here, such as the information dialog's version value, get no translation.
constexpr WindowTranslationId ids[] = {
    {"Form_SVL_Principal", 1, "Form_SVL_Principal", "Caption", "Morvena - Sentrovel  ::"},
    {"Form_SVL_Principal", 2, "TabSheetIP", "Caption", "IP Status"},
    {"Form_SVL_Principal", 3, "LabelIPTitle", "Caption", "IP Status:"},
    {"Form_SVL_Principal", 5, "LabelIPCheck", "Caption", "Last IP check:"},
    {"Form_SVL_Principal", 6, "LabelIPException", "Caption", "Last IP exception:"},
    {"Form_SVL_Principal", 7, "LabelIPError", "Caption", "Last IP error:"},
    {"Form_SVL_Principal", 8, "LabelIPUpdate", "Caption", "Last IP update:"},
    {"Form_SVL_Principal", 9, "PngSpeedButtonCheckIPNow", "Caption", "  Check now"},
    {"Form_SVL_Principal", 10, "TabSheetSessions", "Caption", "Sessions"},
    {"Form_SVL_Principal", 11, "TabSheetLog", "Caption", "Log"},
    {"Form_SVL_Principal", 19, "PngSpeedButtonUsers", "Hint", "Users accounts"},
    {"Form_SVL_Principal", 20, "PngSpeedButtonSettings", "Hint", "Settings"},
    {"Form_SVL_Principal", 21, "PngSpeedButtonAbout", "Hint", "About"},
    {"Form_SVL_Principal", 22, "PngSpeedButtonClose", "Hint", "Minimize to systray"},
    {"Form_SVL_Principal", 23, "LabelTitlewww", "Caption", "www.morvena.com"},
    {"Form_SVL_Principal", 24, "LabelTitleMorvena", "Caption", "Morvena"},
    {"Form_SVL_Principal", 44, "CoolTrayIcon", "Hint", "Sentrovel  -  www.morvena.com"},
    {"Form_SVL_Principal", 45, "Close1", "Caption", "Close"},
    {"Form_SVL_Principal", 47, "LabelTitlewww", "Hint", "Go to the Morvena website"},
    {"Form_SVL_Principal", 48, "ImageLogo", "Hint", "Go to the Morvena website"},

    {"Form_SVL_Settings", 1, "Form_SVL_Settings", "Caption", "Settings  ::  Sentrovel -  Morvena"},
    {"Form_SVL_Settings", 2, "TabSheetIPCheckout", "Caption", "IP Checkout"},
    {"Form_SVL_Settings", 3, "LabelCheckoutPeriod", "Caption", "Chekout period"},
    {"Form_SVL_Settings", 4, "LabelRetryPeriod", "Caption", "Retry period"},
    {"Form_SVL_Settings", 5, "LabelUpdatePeriod", "Caption", "Update period"},
    {"Form_SVL_Settings", 6, "CheckBoxCheckoutIP", "Caption", "Enable IP checkout"},
    {"Form_SVL_Settings", 7, "PngSpeedButtonApply1", "Hint", "Apply"},
    {"Form_SVL_Settings", 8, "PngSpeedButtonUndo1", "Hint", "Undo"},
    {"Form_SVL_Settings", 17, "TabSheetOptions", "Caption", "Options"},
    {"Form_SVL_Settings", 22, "PngSpeedButtonConfigClose", "Hint", "Close"},
    {"Form_SVL_Settings", 23, "LabelLanguage", "Caption", "Language"},
    {"Form_SVL_Settings", 24, "LabelExceptionPeriod", "Caption", "Exception period"},
    {"Form_SVL_Settings", 25, "GroupBoxAuth", "Caption", "Authentication mode"},
    {"Form_SVL_Settings", 26, "RadioButtonAuthSingle", "Caption", "Single authenticacion"},
    {"Form_SVL_Settings", 27, "RadioButtonAuthDouble", "Caption", "Double authenticacion"},
    {"Form_SVL_Settings", 28, "PngSpeedButtonApply2", "Hint", "Apply"},
    {"Form_SVL_Settings", 29, "PngSpeedButtonUndo2", "Hint", "Undo"},
    {"Form_SVL_Settings", 30, "CheckBoxVideoRelay", "Caption",
     "Send the video through this web server (also over HTTP)"},

    {"Form_SVL_Users", 1, "Form_SVL_Users", "Caption", "Users accounts  ::  Sentrovel -  Morvena"},
    {"Form_SVL_Users", 2, "PngSpeedButtonDeleteUser", "Hint", "Delete user"},
    {"Form_SVL_Users", 3, "PngSpeedButtonAddUser", "Hint", "Add user"},
    {"Form_SVL_Users", 7, "PngSpeedButtonApply", "Hint", "Accept"},
    {"Form_SVL_Users", 8, "PngSpeedButtonCancel", "Hint", "Cancel"},
    {"Form_SVL_Users", 9, "LabelUser", "Caption", "User"},
    {"Form_SVL_Users", 10, "LabelPass", "Caption", "Password"},
    {"Form_SVL_Users", 11, "TabSheetUsersServer", "Caption", "Server users"},
    {"Form_SVL_Users", 12, "TabSheetUsersLocal", "Caption", "Local users"},
    {"Form_SVL_Users", 13, "ValueListEditorUsersServer", "TitleCaptions", "User\r\nPassword"},
    {"Form_SVL_Users", 14, "ValueListEditorUsersLocal", "TitleCaptions", "User\r\nPassword"},
    {"Form_SVL_Users", 16, "PngSpeedButtonLoadServerUsers", "Hint", "Reload server web users list"},
    {"Form_SVL_Users", 17, "PngSpeedButtonEditUser", "Hint", "Edit user"},

    {"Form_SVL_UserEdit", 1, "Form_SVL_UserEdit", "Caption", "Edit user  ::  Sentrovel"},
    {"Form_SVL_UserEdit", 2, "LabelUser", "Caption", "User"},
    {"Form_SVL_UserEdit", 3, "LabelPass", "Caption", "Change password"},
    {"Form_SVL_UserEdit", 4, "PngSpeedButtonApply", "Hint", "Accept"},
    {"Form_SVL_UserEdit", 5, "PngSpeedButtonCancel", "Hint", "Cancel"},

    {"Form_SVL_Info", 1, "Form_SVL_Info", "Caption", "Information  ::  Sentrovel -  Morvena"},
    {"Form_SVL_Info", 2, "LabelTitle2", "Caption", "Remote video surveillance"},
    {"Form_SVL_Info", 3, "LabelTitle1", "Caption", "Morvena"},
    {"Form_SVL_Info", 4, "PngSpeedButtonInfoClose", "Hint", "Close"},
    {"Form_SVL_Info", 16, "LabelVersion", "Caption", "Version:"},
    {"Form_SVL_Info", 21, "LabelInfoDev", "Caption", "Developed by Morvena"},
    {"Form_SVL_Info", 22, "LabelInfoIcons", "Caption", "Icons and pictures: Morvena"},
    {"Form_SVL_Info", 23, "LabelInfowww", "Hint", "Go to the Morvena website"},
};

} // namespace

// Returns a view over the constant array itself: no copy is made, the view stays valid for the
// whole run, and every string it points to is a literal with static storage, so callers may keep
// the pointers.
std::span<const WindowTranslationId> windowTranslationIds() {
    return ids;
}

} // namespace sentrovel
