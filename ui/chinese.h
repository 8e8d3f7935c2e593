#pragma once

// Qt's own texts (the buttons of message boxes, the file, print and
// page-setup dialogs) in Chinese, from the translations installed with Qt.
namespace chinese {

// Makes Chinese (China) the application's locale, whatever LANG the desk
// runs with (the date pickers' calendars follow it, not the translation), and
// loads qtbase_zh_CN into the application once; false when the file is missing.
bool install();

} // namespace chinese
