/*
 * Builds the whole configuration document in memory by walking the key table once; the writer then
 * adds the byte order mark and turns the UTF-16 code units into bytes.
 */
#include "config/configuration_text.h"

#include "config/settings.h"
#include "config/xml_text.h"

namespace qtxfs {

std::u16string ConfigurationText(const Settings& settings) {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<QTX_FILE_SPLITTER_DATASET>\r\n";
    for (const auto& info : SettingKeys()) {
        text += u"\t<";
        text += info.name;
        text += u'>';
        // Numbers and flags are plain digits; only texts need escaping.
        text += EscapeXmlText(settings.ValueText(info.key));
        text += u"</";
        text += info.name;
        text += u">\r\n";
    }
    text += u"</QTX_FILE_SPLITTER_DATASET>\r\n";
    return text;
}

}  // namespace qtxfs
