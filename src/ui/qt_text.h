#pragma once
// The one conversion of the program's UTF-8 texts to Qt's, for every tab.

#include <QString>

#include <string>
#include <string_view>

namespace skv::ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace skv::ui
