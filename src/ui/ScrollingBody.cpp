#include "ui/ScrollingBody.h"

#include <QScrollArea>
#include <QScrollBar>

namespace selvarin::ui {

namespace {

// Tall enough for the whole body, so that it scrolls only when the dialog is held smaller.
class BodyArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    [[nodiscard]] QSize sizeHint() const override {
        const QSize body = widget() != nullptr ? widget()->sizeHint() : QSize();
        return {body.width() + verticalScrollBar()->sizeHint().width(), body.height()};
    }
};

} // namespace

QScrollArea* makeScrollingBody(QWidget* body) {
    auto* area = new BodyArea;
    area->setObjectName(QStringLiteral("dialogBody"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(body);
    return area;
}

} // namespace selvarin::ui
