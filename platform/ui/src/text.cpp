/*
 * Converts between CP932 strings and QString, going through UTF-8 in both directions.
 */
#include "qui/text.h"

#include "qbase/cp932.h"

namespace qui {

QString ToQt(std::string_view cp932) { return QString::fromStdString(qbase::ToUtf8(cp932)); }

std::string FromQt(const QString& text) { return qbase::FromUtf8(text.toStdString()); }

}  // namespace qui
