/*
 * A clickable row for one container path: a padlock, the bold file name, the full path cut in the
 * middle to the current width, a status line, and View and Delete buttons. The buttons and a left
 * click released inside the row only emit signals that carry the stored path, and the owner does
 * the work. The status shows a placeholder until setStatus fills it with rich text from
 * statusText. The path label is cut again on every resize.
 */
#include "screens/browser/EncryptedFileRow.h"

#include "screens/browser/ContainerNames.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

QString colored(const QString& text, const char* color) {
    // The text is HTML-escaped before it goes into the span, so a character such as < in it cannot
    // become markup; color is inserted as given.
    return QStringLiteral("<span style=\"color:%1\">%2</span>")
        .arg(QLatin1String(color), text.toHtmlEscaped());
}

} // namespace

EncryptedFileRow::EncryptedFileRow(const QString& path, QWidget* parent)
    : QWidget(parent)
    , m_path(path) {
    setObjectName(QStringLiteral("fileRow"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    auto* lock = new QLabel;
    lock->setPixmap(
        ui::drawScreenIcon(ui::ScreenIcon::closedPadlock, QColor(0x21, 0x96, 0xF3), 28));
    layout->addWidget(lock);

    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(ContainerNames::fileName(path));
    name->setObjectName(QStringLiteral("fileName"));
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    m_pathLabel = new QLabel;
    m_pathLabel->setObjectName(QStringLiteral("filePath"));
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setToolTip(path);
    m_pathLabel->setMinimumWidth(40);
    // The ignored horizontal policy lets the label shrink below its text's width, so a long path
    // never widens the row; elidePath then fits the text to whatever width the layout gives.
    m_pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_pathLabel);
    m_status = new QLabel(QStringLiteral("Loading status..."));
    m_status->setObjectName(QStringLiteral("fileStatus"));
    texts->addWidget(m_status);
    layout->addLayout(texts, 1);

    auto* view = new QPushButton(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("viewButton"));
    view->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    layout->addWidget(view);
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    layout->addWidget(remove);
    connect(view, &QPushButton::clicked, this, [this] { emit viewRequested(m_path); });
    connect(remove, &QPushButton::clicked, this, [this] { emit deleteRequested(m_path); });
    // This first cut runs before the row is laid out; resizeEvent cuts again once the real width
    // is known.
    elidePath();
}

QString EncryptedFileRow::statusText(bool hidden, bool originalDeleted) {
    return QStringLiteral("Hidden: ") +
           (hidden ? colored(QStringLiteral("Yes"), "#ff9800")
                   : colored(QStringLiteral("No"), "#4caf50")) +
           QStringLiteral("&nbsp;&nbsp;&nbsp;Original: ") +
           (originalDeleted ? colored(QStringLiteral("Deleted"), "#f44336")
                            : colored(QStringLiteral("Kept"), "#2196f3"));
}

void EncryptedFileRow::setStatus(bool hidden, bool originalDeleted) {
    // Rich text is switched on only here, because statusText returns HTML spans while the
    // placeholder is plain.
    m_status->setTextFormat(Qt::RichText);
    m_status->setText(statusText(hidden, originalDeleted));
}

void EncryptedFileRow::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release that lands inside the row counts, so pressing and then dragging off the row
    // cancels the click, as on a button; other releases go to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit viewRequested(m_path);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void EncryptedFileRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elidePath();
}

void EncryptedFileRow::elidePath() {
    // e.g. a label 25 pixels wide still gets the path cut to 40, matching the label's minimum
    // width.
    const int width = qMax(40, m_pathLabel->width());
    m_pathLabel->setText(m_pathLabel->fontMetrics().elidedText(m_path, Qt::ElideMiddle, width));
}

} // namespace selvarin::screens
