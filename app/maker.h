#pragma once
#include <QString>

// Who made this client: shown in the main window's status bar and in the
// About box. The telephone numbers are placeholders until the maker's own
// numbers are filled in here.
namespace maker {

inline QString company()
{
    return QStringLiteral("Ostrel");
}
inline QString telephones()
{
    return QStringLiteral("0000-00000000 000-0000-0000");
}
inline QString developer()
{
    return QStringLiteral("Ostrel开发组");
}

// "Ostrel 电话:..." for the status bar.
inline QString contactLine()
{
    return company() + QStringLiteral(" 电话:") + telephones();
}

} // namespace maker
