#pragma once
#include <QString>

// Build settings of the shell: the support contact and the texts that name
// the owner of the application.
namespace ShellSettings {
inline QString supportEmail() { return QStringLiteral("podrska@tesmor.hr"); }
inline QString ownerLine() { return QStringLiteral("© Tesmor d.o.o."); }
// The user name the support dialog gets from the login screen, where nobody is signed in yet.
inline QString loginSupportUserName() { return QStringLiteral("Prijava"); }
} // namespace ShellSettings
