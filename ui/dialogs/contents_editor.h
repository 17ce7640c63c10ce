#pragma once
// The e-mail body editor: a Scintilla control with HTML highlighting. It holds the text as UTF-8,
// so a body in any language comes back whole, at any length.
#include <QRect>
#include <QString>

class QsciScintilla;
class QWidget;

namespace qtxfs::ui {

// Creates the editor as a child of the parent, set up; the parent's layout places it.
QsciScintilla* CreateContentsEditor(QWidget* parent);

void SetContentsText(QsciScintilla* editor, const QString& text);
QString ContentsText(QsciScintilla* editor);

}  // namespace qtxfs::ui
