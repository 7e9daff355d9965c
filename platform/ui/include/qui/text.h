// The toolkit border for text: every text inside the system is code page 932; Qt
// takes and gives UTF-16. These are the only conversions between the two.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qui {

QString ToQt(std::string_view cp932);
std::string FromQt(const QString& text);

}  // namespace qui
