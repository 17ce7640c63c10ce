// Settings::LoadConfiguration: the configuration file through Xerces-C's DOM parser.
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cerrno>
#include <optional>
#include <vector>

#include "config/config_path.h"
#include "config/settings.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

namespace xml = xercesc;

// Entity expansions allowed in one file; far above anything real, far below an expansion bomb.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

std::u16string XmlText(const XMLCh* text) { return text == nullptr ? std::u16string{} : std::u16string(text); }

// Keeps the first error the parser reports, with its position, for LastErrorText.
class FirstErrorKeeper : public xml::ErrorHandler {
public:
    void warning(const xml::SAXParseException&) override {}
    void error(const xml::SAXParseException& e) override { Keep(e); }
    void fatalError(const xml::SAXParseException& e) override { Keep(e); }
    void resetErrors() override {}

    const std::u16string& Text() const { return text_; }

private:
    void Keep(const xml::SAXParseException& e) {
        if (!text_.empty()) return;
        text_ = u"line " + Ascii(std::to_string(e.getLineNumber())) + u", column " +
                Ascii(std::to_string(e.getColumnNumber())) + u": " + XmlText(e.getMessage());
    }
    std::u16string text_;
};

// A configuration file has no business reading other files or the network: no external
// entity or DTD is resolved (with default resolution off, naming one is an error).
class NoExternalEntities : public xml::EntityResolver {
public:
    xml::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override { return nullptr; }
};

// Notes a document type declaration with an internal subset. The writer never makes one, and
// its entities could multiply a small file into gigabytes of text, so such a file is refused
// before its content is read.
class ConfigurationParser : public xml::XercesDOMParser {
public:
    void doctypeDecl(const xml::DTDElementDecl& elemDecl, const XMLCh* const publicId, const XMLCh* const systemId,
                     const bool hasIntSubset, const bool hasExtSubset) override {
        if (hasIntSubset) internalSubset_ = true;
        xml::XercesDOMParser::doctypeDecl(elemDecl, publicId, systemId, hasIntSubset, hasExtSubset);
    }
    bool SawInternalSubset() const { return internalSubset_; }

private:
    bool internalSubset_ = false;
};

// The text of all descendants, as getTextContent gives it, but walked without recursion: a
// hostile file may nest elements deeper than any stack.
std::u16string GatheredText(const xml::DOMNode* element) {
    std::u16string text;
    const xml::DOMNode* node = element->getFirstChild();
    while (node != nullptr) {
        const auto type = node->getNodeType();
        if (type == xml::DOMNode::TEXT_NODE || type == xml::DOMNode::CDATA_SECTION_NODE) {
            text += XmlText(node->getNodeValue());
        } else if (type == xml::DOMNode::ELEMENT_NODE && node->getFirstChild() != nullptr) {
            node = node->getFirstChild();
            continue;
        }
        while (node != element && node->getNextSibling() == nullptr) node = node->getParentNode();
        node = node == element ? nullptr : node->getNextSibling();
    }
    return text;
}

// XMLPlatformUtils::Initialize and Terminate around one load.
class XercesSession {
public:
    XercesSession() { xml::XMLPlatformUtils::Initialize(xml::XMLUni::fgXercescDefaultLocale); }
    ~XercesSession() { xml::XMLPlatformUtils::Terminate(); }
    XercesSession(const XercesSession&) = delete;
    XercesSession& operator=(const XercesSession&) = delete;
};

struct FoundValue {
    SettingKey key;
    std::u16string text;
};

// Parses the file and collects the values of the document element's direct children that
// are keys, in document order. False with a reason when the parser counts any error.
bool ParseValues(const std::filesystem::path& path, std::vector<FoundValue>& values, std::u16string& error) {
    ConfigurationParser parser;
    parser.setValidationScheme(xml::XercesDOMParser::Val_Auto);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setCreateEntityReferenceNodes(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    NoExternalEntities resolver;
    parser.setEntityResolver(&resolver);
    xml::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    parser.setSecurityManager(&security);
    FirstErrorKeeper errors;
    parser.setErrorHandler(&errors);

    const std::u16string widePath = FromUtf8(path.string());
    xml::LocalFileInputSource source(widePath.c_str());
    // The first step reads the prolog, document type included, and no content yet.
    xml::XMLPScanToken token;
    bool more = parser.parseFirst(source, token);
    if (parser.SawInternalSubset()) {
        parser.parseReset(token);
        error = u"the file has an internal DTD subset (<!DOCTYPE ... [...]>), which a configuration file never needs";
        parser.resetDocumentPool();
        return false;
    }
    while (more && parser.getErrorCount() == 0) more = parser.parseNext(token);
    if (more) parser.parseReset(token);
    if (parser.getErrorCount() > 0) {
        error = errors.Text().empty() ? u"the file is not well-formed XML" : errors.Text();
        parser.resetDocumentPool();
        return false;
    }
    const xml::DOMDocument* document = parser.getDocument();
    const xml::DOMElement* root = document == nullptr ? nullptr : document->getDocumentElement();
    if (root == nullptr) {
        error = u"the file has no root element";
        parser.resetDocumentPool();
        return false;
    }
    for (const xml::DOMNode* child = root->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() != xml::DOMNode::ELEMENT_NODE) continue;
        const SettingKeyInfo* info = FindSettingKey(XmlText(child->getNodeName()));
        if (info != nullptr) values.push_back({info->key, GatheredText(child)});
    }
    parser.resetDocumentPool();
    return true;
}

// ParseValues inside one Xerces session, with whatever the parser throws turned into an error
// text. The session is made before the try and ends only after the handlers: an exception from
// the parser owns memory of the session's memory manager, and destroying it after Terminate
// (a malformed encoding in the XML declaration does that) crashed the program.
bool ParseInSession(const std::filesystem::path& path, std::vector<FoundValue>& values, std::u16string& error) {
    std::optional<XercesSession> session;
    try {
        session.emplace();
        return ParseValues(path, values, error);
    } catch (const xml::XMLException& e) {
        error = XmlText(e.getMessage());
    } catch (const xml::DOMException& e) {
        error = XmlText(e.getMessage());
    } catch (const xml::OutOfMemoryException&) {
        error = u"out of memory while reading the file";
    } catch (...) {
        error = u"the XML parser failed";
    }
    return false;
}

}  // namespace

bool Settings::LoadConfiguration(const std::filesystem::path& path) {
    invalidKeys_.clear();
    // The file's stored password belongs to the key file beside it.
    BindPasswordKeyFile(PasswordKeyPathFor(path));

    // The system's own words for a file that cannot be opened are clearer than the parser's.
    {
        File probe;
        if (!probe.Open(path, File::Mode::Read)) {
            SetError(FileErrorText(probe.LastError(), FromUtf8(path.string())));
            return false;
        }
        if (IsDirectory(path)) {
            SetError(FileErrorText({EISDIR, "open"}, FromUtf8(path.string())));
            return false;
        }
    }

    std::vector<FoundValue> values;
    std::u16string error;
    const bool parsed = ParseInSession(path, values, error);
    if (!parsed) {
        SetError(u"Cannot read configuration file " + FromUtf8(path.string()) + u": " +
                 (error.empty() ? std::u16string(u"the XML parser failed") : error));
        return false;
    }
    // Every occurrence is applied in turn, so a repeated key's last value counts. A refused
    // value is reported rather than replaced by some other choice, and the rest still apply, so
    // a program that goes on has every setting the file does hold.
    std::u16string problems;
    for (const auto& value : values) {
        const std::u16string problem = ApplyValueText(value.key, value.text);
        if (problem.empty()) continue;
        invalidKeys_.push_back(value.key);
        problems += (problems.empty() ? u"" : u"; ") + problem;
    }
    if (problems.empty()) return true;
    SetError(u"configuration file " + FromUtf8(path.string()) + u": " + problems);
    return false;
}

}  // namespace qtxfs
