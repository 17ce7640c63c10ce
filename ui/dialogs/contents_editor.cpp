#include "ui/dialogs/contents_editor.h"

#include <Qsci/qsciscintilla.h>
#include <Qsci/qsciscintillabase.h>

#include <string>

namespace qtxfs::ui {

namespace {

using Sci = QsciScintillaBase;

// Scintilla colours are 0x00BBGGRR.
long Colour(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }

constexpr int kStyleDefault = 0;
constexpr int kStyleTag = 1;
constexpr int kStyleNumber = 5;
constexpr int kStyleComment = 9;
constexpr int kLexerHtml = 4;

}  // namespace

QsciScintilla* CreateContentsEditor(QWidget* parent) {
    auto* editor = new QsciScintilla(parent);
    editor->setObjectName(QStringLiteral("SCINTILLA_EDITOR"));
    editor->setFrameShape(QFrame::StyledPanel);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setFocusPolicy(Qt::StrongFocus);
    // The body file is written as UTF-8: the editor holds every character the body may have.
    editor->setUtf8(true);

    const long margin = editor->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_LINENUMBER, "_9999");
    editor->SendScintilla(Sci::SCI_SETMARGINWIDTHN, 0, margin);
    editor->SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_LINENUMBER, Colour(168, 168, 168));
    // Black on white whatever the desktop scheme: the tag and comment colours assume it.
    editor->SendScintilla(Sci::SCI_STYLESETFORE, Sci::STYLE_DEFAULT, Colour(0, 0, 0));
    editor->SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT, Colour(255, 255, 255));
    editor->SendScintilla(Sci::SCI_SETCARETFORE, Colour(0, 0, 0));
    editor->SendScintilla(Sci::SCI_STYLECLEARALL);
    editor->SendScintilla(Sci::SCI_STYLESETFONT, kStyleDefault, "Tahoma");
    editor->SendScintilla(Sci::SCI_STYLESETFORE, kStyleComment, Colour(0, 0, 128));
    editor->SendScintilla(Sci::SCI_STYLESETBOLD, kStyleComment, 1L);
    editor->SendScintilla(Sci::SCI_STYLESETFORE, kStyleTag, Colour(128, 128, 0));
    editor->SendScintilla(Sci::SCI_STYLESETBOLD, kStyleTag, 1L);
    editor->SendScintilla(Sci::SCI_SETKEYWORDS, 0UL, "MAXNUM MAX_NUM MAX_TEXT MAX_LENGTH");
    editor->SendScintilla(Sci::SCI_SETLEXER, kLexerHtml);
    editor->SendScintilla(Sci::SCI_STYLESETBOLD, kStyleNumber, 1L);
    return editor;
}

// By length, not as C strings, so that nothing in the text ends it early.
void SetContentsText(QsciScintilla* editor, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    editor->SendScintilla(Sci::SCI_CLEARALL);
    editor->SendScintilla(Sci::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
}

QString ContentsText(QsciScintilla* editor) {
    const long length = editor->SendScintilla(Sci::SCI_GETLENGTH);
    std::string bytes(static_cast<std::size_t>(length) + 1, '\0');  // the editor ends it with a NUL
    editor->SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
    bytes.resize(static_cast<std::size_t>(length));
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace qtxfs::ui
