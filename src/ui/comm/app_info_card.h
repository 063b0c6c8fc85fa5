#pragma once

#include <QWidget>

#include "models/app_info/my_app_info.h"

namespace velmora {

class CachedNetworkImage;
class Expander;
class QrCodeView;

// The view of a build-info record, in the first of three forms that applies:
//  - ErrorDetails: errMessage is not empty: a section "查看错误详情" listing its lines;
//  - Variants: assembleOrders lists tasks (an activation): a section "可用变体" with one chip per
//    task, "assemble" removed;
//  - Details: the build's labelled values and, on the right, its QR code: the service's picture
//    fetched and cached for the Pgyer platform ("uploadPlatform" "0"), otherwise a code drawn from
//    the download address itself.
// `expanded` says whether the section of the first two forms starts open.
class AppInfoCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppInfoCard)

public:
    enum class Form
    {
        ErrorDetails,
        Variants,
        Details,
    };

    AppInfoCard(const MyAppInfo& info, bool expanded, QWidget* parent = nullptr);

    Form form() const { return m_form; }
    const MyAppInfo& info() const { return m_info; }
    // The section of the first two forms; null in the details form.
    Expander* expander() const { return m_expander; }
    // The drawn code (object storage) or the fetched picture (Pgyer); null when there is none.
    QrCodeView* qrCode() const { return m_qrCode; }
    CachedNetworkImage* qrImage() const { return m_qrImage; }

    static Form formFor(const MyAppInfo& info);
    // The labels and values of the details form that are shown, in order: empty values and "[]"
    // are left out.
    static QList<QPair<QString, QString>> detailLines(const MyAppInfo& info);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildErrorDetails(bool expanded);
    void buildVariants(bool expanded);
    void buildDetails();

    MyAppInfo m_info;
    Form m_form;
    Expander* m_expander = nullptr;
    QrCodeView* m_qrCode = nullptr;
    CachedNetworkImage* m_qrImage = nullptr;
};

} // namespace velmora
