#pragma once
// The e-mail body editor: a Scintilla control with HTML highlighting that holds single-byte text.
#include <QRect>
#include <QString>

class QsciScintilla;
class QWidget;

namespace qtxfs::ui {

// Longest body text the editor gives back, in bytes.
inline constexpr int kMaxContentsBytes = 4095;

// Creates the editor as a child of the dialog, set up and shown.
QsciScintilla* CreateContentsEditor(QWidget* dialog, const QRect& geometry);

// Loads the text in single-byte form: it ends before the first character above U+00FF.
void SetContentsText(QsciScintilla* editor, const QString& text);
// The text, at most kMaxContentsBytes bytes, each byte taken as the character of its value.
QString ContentsText(QsciScintilla* editor);

}  // namespace qtxfs::ui
