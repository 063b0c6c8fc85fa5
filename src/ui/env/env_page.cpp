/*
 * Builds the environment page: one tool group per entry of a fixed table, each shown as an
 * EnvGroupCard, then the workspace and Android SDK folder cards, the stage-task combo boxes and
 * three cards of text rows, all inside a scroll area with both bars off. The page listens to the
 * model's changed signal, and refresh pushes the model back into the folder cards, the combo boxes
 * and the text rows' checks. Loading the model and starting the install searches wait for the
 * first show. Notices from the folder actions come back through noticeShower, which holds the page
 * by QPointer so that notices for a destroyed page are dropped.
 */
#include "ui/env/env_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/command_platform.h"
#include "models/env/env_param_vm.h"
#include "models/env/env_tool_group.h"
#include "models/env/install_search.h"
#include "services/service_hosts.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/tool_tip_icon.h"
#include "ui/env/env_style.h"
#include "ui/env/env_text_row.h"
#include "ui/env/rounded_card.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

struct ToolSpec
{
    QString name;
    QString desc;
    QString downloadUrl;
};

// Built once on first use; its order is the order of the groups and of their cards on the page.
// adb has an empty download address.
const QList<ToolSpec>& toolSpecs()
{
    static const QList<ToolSpec> specs{
        {u"java"_s,
         u"apk打包.\n - 不同的安卓项目对可能对jdk有版本要求，如果遇到由于版本原因的打包失败，尝试更换jdk版本解决"_s,
         u"https://adoptium.net/temurin/releases/"_s},
        {u"git"_s, u"拉取远程仓库代码"_s, u"https://git-scm.com/download/win"_s},
        {u"adb"_s, u"与已连接设备进行交互"_s, QString()},
        {u"flutter"_s, u"flutter 打包"_s, u"https://docs.flutter.dev/release/archive?tab=windows"_s},
    };
    return specs;
}

// Success has no return of its own: it breaks out of the switch and reaches the final return,
// which also serves any value outside the four cases.
InfoSeverity toInfoSeverity(NoticeSeverity severity)
{
    switch (severity) {
    case NoticeSeverity::Info:
        return InfoSeverity::Info;
    case NoticeSeverity::Warning:
        return InfoSeverity::Warning;
    case NoticeSeverity::Error:
        return InfoSeverity::Error;
    case NoticeSeverity::Success:
        break;
    }
    return InfoSeverity::Success;
}

QLabel* label(const QString& text, int pixelSize, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    shown->setFont(withVisibleWeight(appFont(pixelSize)));
    return shown;
}

// The frame of the stage-task, Pgyer, object storage and service address cards.
RoundedCard* settingsFrame(const QString& objectName, const QColor& background, QWidget* parent, QVBoxLayout** column)
{
    // The column is handed back through the out-parameter for the caller to fill; with a null
    // parent the card is owned only once withMargins puts it in a layout.
    auto* card = new RoundedCard(parent);
    card->setObjectName(objectName);
    card->setRadius(5);
    card->setBackground(background);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(12, 12, 12, 12);
    (*column)->setSpacing(0);
    return card;
}

// Adding inner to the new box's layout reparents it, so cards created without a parent end up
// owned by the box and, through it, by the page content.
QWidget* withMargins(QWidget* inner, int horizontal, int vertical, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(inner);
    return box;
}

} // namespace

EnvPage::EnvPage(EnvParamVm& env, AppTheme& theme, QWidget* parent) : QWidget(parent), m_env(env), m_theme(theme)
{
    setObjectName(u"envPage"_s);
    for (const ToolSpec& spec : toolSpecs()) {
        auto* group = new EnvToolGroup(spec.name, spec.desc, spec.downloadUrl, this);
        // Decided at compile time: on Windows no group gets extra installs, and elsewhere only the
        // java group does.
        if constexpr (kHostPlatform != Platform::Windows) {
            // JDKs often live outside PATH here; the other tools do not.
            if (spec.name == u"java"_s) {
                group->setExtraInstalls([](const QStringList& found) {
                    return InstallSearch::jdkJavas(InstallSearch::defaultJdkRoots(), found);
                });
            }
        }
        m_groups.append(group);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"envScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // buildContent creates one card per group, so it must run after m_groups is filled above.
    m_scroll->setWidget(buildContent());
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->widget()->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    // Connected before the first refresh so every later model change reaches the folder cards, the
    // boxes and the rows; this refresh shows whatever the model holds before init runs on first
    // show.
    connect(&m_env, &EnvParamVm::changed, this, &EnvPage::refresh);
    refresh();
}

EnvPage::~EnvPage() = default;

QWidget* EnvPage::buildContent()
{
    auto* content = new QWidget();
    content->setObjectName(u"envContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    const QColor accent = m_theme.accent().normal;

    m_clear = EnvStyle::filledButton(u"清空开发环境数据表"_s, 20, accent, content);
    m_clear->setObjectName(u"envClearGroups"_s);
    // Only calls the model; nothing on the page is cleared here directly.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_env.clearEnvGroupBox(); });
    column->addWidget(titleRow(u"开发环境"_s, {m_clear}, 30));

    for (EnvToolGroup* group : m_groups) {
        // Each card observes its own group; card() later finds it again by the group's tool name.
        auto* card = new EnvGroupCard(*group, m_env, m_theme, content);
        m_cards.append(card);
        column->addWidget(card);
    }
    column->addSpacing(20);

    m_randomA = EnvStyle::filledButton(u"设置环境变量A为随机值"_s, 19, accent, content);
    m_randomA->setObjectName(u"envRandomA"_s);
    connect(m_randomA, &QPushButton::clicked, this, [this] { EnvFolderActions::setRandomA(noticeShower()); });
    m_openEnv = EnvStyle::plainButton(u"打开环境变量设置"_s, 19, content);
    m_openEnv->setObjectName(u"envOpenSettings"_s);
    connect(m_openEnv, &QPushButton::clicked, this, [] { EnvFolderActions::openEnvSetting(); });
    column->addWidget(titleRow(u"手动环境指定"_s, {m_randomA, m_openEnv}, 30));

    auto* folders = new QHBoxLayout();
    folders->setSpacing(0);
    // The value callbacks read the model on every refresh; the pick callbacks go through
    // _workspaceChoose and _androidSdkChoose so that notices reach this page.
    m_workspace = new EnvFolderCard(
        u"工作空间"_s, u"用于存放从远程仓库拉取的所有工程文件"_s, u"workSpaceRoot"_s,
        [this] { return m_env.workSpaceRoot(); }, [this](const QString& path) { _workspaceChoose(path); }, m_env,
        m_theme, content);
    m_androidSdk = new EnvFolderCard(
        u"Android SDK"_s, u"这是安卓打包的核心环境"_s, u"android"_s, [this] { return m_env.androidSdkRoot(); },
        [this](const QString& path) { _androidSdkChoose(path); }, m_env, m_theme, content);
    // Equal stretch of 1 gives each folder card half the row.
    folders->addWidget(m_workspace, 1);
    folders->addWidget(m_androidSdk, 1);
    column->addLayout(folders);

    column->addWidget(withMargins(stageTaskCard(), 9, 10, content));

    TextHolder& pgyKey = m_env.pgyApiKeyController();
    // The key row is masked and runs no check; it is registered under "_api_key" so textRow can
    // find it.
    auto* apiKey = new EnvTextRow(u"_api_key"_s, pgyKey, u"设置_api_key使得 apk文件可以上传到蒲公英平台"_s, accent,
                                  EnvTextRow::Check::None, true);
    m_rows.append({u"_api_key"_s, apiKey});
    column->addWidget(withMargins(settingsCard(u"envPgyCard"_s, u"蒲公英平台设置"_s, {apiKey}), 9, 10, content));

    // One entry per row: label, the model's text holder, help text, the check to run and whether
    // to mask the text. The label doubles as the lookup key for textRow, so "end point " keeps its
    // trailing space there too.
    const struct
    {
        QString label;
        TextHolder* holder;
        QString help;
        EnvTextRow::Check check;
        bool masked;
    } zorbeRows[] = {
        {u"end point "_s, &m_env.zorbeEndPointController(), u"TavikZorbe的终端地址"_s, EnvTextRow::Check::HttpsUrl,
         false},
        {u"access key"_s, &m_env.zorbeAccessKeyController(), u"访问权限key"_s, EnvTextRow::Check::None, false},
        {u"secret key"_s, &m_env.zorbeSecretKeyController(), u"秘钥key"_s, EnvTextRow::Check::None, true},
        {u"bucket name"_s, &m_env.zorbeBucketNameController(), u"桶名称"_s, EnvTextRow::Check::None, false},
    };
    QList<EnvTextRow*> zorbe;
    for (const auto& row : zorbeRows) {
        auto* shown = new EnvTextRow(row.label, *row.holder, row.help, accent, row.check, row.masked);
        m_rows.append({row.label, shown});
        zorbe.append(shown);
    }
    column->addWidget(withMargins(settingsCard(u"envZorbeCard"_s, u"TavikZorbe平台设置"_s, zorbe), 9, 10, content));

    // The same table without a mask flag, so these rows take EnvTextRow's default for it; the two
    // Pgyer help texts end with the default host from ServiceHosts.
    const struct
    {
        QString label;
        TextHolder* holder;
        QString help;
        EnvTextRow::Check check;
    } hostRows[] = {
        {u"pgyApiHost"_s, &m_env.pgyApiHostController(),
         u"蒲公英 API 服务器的地址，上传 apk 与查询构建信息都发往这里；可以是主机名（经 https 访问）或带协议与端口的地址，留空时使用 "_s +
             ServiceHosts::kDefaultPgyApiHost,
         EnvTextRow::Check::ServiceHost},
        {u"pgyWebHost"_s, &m_env.pgyWebHostController(),
         u"蒲公英网页服务器的地址，构建信息中的应用图标从这里取；留空时使用 "_s + ServiceHosts::kDefaultPgyWebHost,
         EnvTextRow::Check::ServiceHost},
        {u"tremsyHost"_s, &m_env.tremsyHostController(),
         u"内网代码托管服务器 Tremsy 的地址，用它的应答判断 Lumbra 是否已连接；留空则不探测"_s,
         EnvTextRow::Check::None},
    };
    QList<EnvTextRow*> hosts;
    for (const auto& row : hostRows) {
        auto* shown = new EnvTextRow(row.label, *row.holder, row.help, accent, row.check);
        m_rows.append({row.label, shown});
        hosts.append(shown);
    }
    column->addWidget(withMargins(settingsCard(u"envHostsCard"_s, u"服务地址"_s, hosts), 9, 10, content));
    column->addStretch(1);
    return content;
}

// The buttons were created under the page content and are moved into this row, each after the
// stretch so they sit at the right, in list order.
QWidget* EnvPage::titleRow(const QString& title, QList<QPushButton*> buttons, int titleSize)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(10);
    auto* heading = label(title, titleSize, row);
    heading->setObjectName(u"envSectionTitle"_s);
    layout->addWidget(heading);
    layout->addStretch(1);
    for (QPushButton* button : buttons) {
        button->setParent(row);
        layout->addWidget(button);
    }
    return row;
}

QWidget* EnvPage::stageTaskCard()
{
    QVBoxLayout* column = nullptr;
    // Created without a parent: withMargins in buildContent reparents the card.
    RoundedCard* card = settingsFrame(u"envStageCard"_s, m_theme.bgColor(), nullptr, &column);
    column->addWidget(label(u"阶段任务执行参数设置"_s, 19, card));
    column->addSpacing(20);
    auto* row = new QHBoxLayout();
    row->setSpacing(100);
    const QColor accent = m_theme.accent().normal;
    // Builds one half of the row: name, help icon, combo box with the choices, and the unit, with
    // the box wired to store a user's choice through the given model setter. Returns the box so
    // refresh can set its current choice.
    const auto half = [&](const QString& name, const QString& help, const QStringList& choices, const QString& unit,
                          void (EnvParamVm::*store)(const QString&)) {
        auto* layout = new QHBoxLayout();
        layout->setSpacing(0);
        layout->addWidget(label(name, 19, card));
        layout->addWidget(toolTipIcon(accent, help, card));
        layout->addStretch(1);
        auto* box = new QComboBox(card);
        box->setFont(withVisibleWeight(appFont(19)));
        box->view()->setFont(box->font());
        box->addItems(choices);
        box->setMinimumWidth(90);
        // The model by address, not through this: g++ lets a this captured inside the enclosing [&]
        // lambda refer to that lambda's frame, which is gone when the list is used.
        EnvParamVm* env = &m_env;
        // activated is emitted only for a choice made by the user, not for setCurrentIndex, so
        // refresh never writes back into the model; index -1 is skipped.
        connect(box, &QComboBox::activated, box, [env, box, store](int index) {
            if (index >= 0) {
                (env->*store)(box->itemText(index));
            }
        });
        layout->addWidget(box);
        layout->addSpacing(20);
        layout->addWidget(label(unit, 19, card));
        row->addLayout(layout, 1);
        return box;
    };
    m_maxPeriod =
        half(u"每次最大可执行时间"_s,
             u"单阶段任务超过此时长则会被认为执行超时，比如 git拉取代码，超过设定好的40分钟之后，会尝试重新拉取"_s,
             m_env.maxPeriodOptions(), u"分钟"_s, &EnvParamVm::stageTaskExecuteMaxPeriod);
    m_maxPeriod->setObjectName(u"envMaxPeriod"_s);
    m_maxRetry = half(u"最大重试次数"_s,
                      u"阶段任务执行超时或执行失败时会尝试重试,超过设定的最大重试次数则会被认为阶段任务执行失败"_s,
                      m_env.maxRetryOptions(), u"次"_s, &EnvParamVm::stageTaskExecuteMaxRetryTimes);
    m_maxRetry->setObjectName(u"envMaxRetry"_s);
    column->addLayout(row);
    return card;
}

QWidget* EnvPage::settingsCard(const QString& objectName, const QString& title, const QList<EnvTextRow*>& rows)
{
    QVBoxLayout* column = nullptr;
    RoundedCard* card = settingsFrame(objectName, m_theme.bgColor(), nullptr, &column);
    column->addWidget(label(title, 19, card));
    column->addSpacing(20);
    // Spacing of 10 goes only between rows, so the one-row Pgyer card gets none.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            column->addSpacing(10);
        }
        // Reparenting moves each row from no parent into this card.
        rows[i]->setParent(card);
        column->addWidget(rows[i]);
    }
    return card;
}

// Linear search over the cards in table order; nullptr when no group has that tool name.
EnvGroupCard* EnvPage::card(const QString& toolName) const
{
    for (EnvGroupCard* shown : m_cards) {
        if (shown->group().toolName() == toolName) {
            return shown;
        }
    }
    return nullptr;
}

EnvTextRow* EnvPage::textRow(const QString& label) const
{
    // First row whose label matches exactly; "end point" without the trailing space finds nothing
    // and returns nullptr.
    for (const auto& [name, row] : m_rows) {
        if (name == label) {
            return row;
        }
    }
    return nullptr;
}

// Only the two folder cards take a folder picker; the group cards take a file picker through
// setFilePicker.
void EnvPage::setFolderPicker(const EnvFolderCard::FolderPicker& picker)
{
    m_workspace->setFolderPicker(picker);
    m_androidSdk->setFolderPicker(picker);
}

void EnvPage::setFilePicker(const EnvGroupCard::FilePicker& picker)
{
    for (EnvGroupCard* shown : m_cards) {
        shown->setFilePicker(picker);
    }
}

ShowNotice EnvPage::noticeShower()
{
    // The QPointer becomes null once the page is destroyed, so a notice that arrives later, for
    // example from a detached SDK pick, is dropped instead of reaching a deleted widget.
    return [page = QPointer<EnvPage>(this)](const EnvNotice& notice) {
        if (page != nullptr) {
            page->showMyInfo(notice.content, notice.title, notice.severity);
        }
    };
}

void EnvPage::_workspaceChoose(const QString& path)
{
    EnvFolderActions::pickWorkspace(m_env, path, noticeShower());
}

void EnvPage::_androidSdkChoose(const QString& path)
{
    // Detached: it waits for the variable write; a second pick may start meanwhile.
    EnvFolderActions::pickAndroidSdk(m_env, path, noticeShower());
}

// Maps the model's severity onto the dialog's and shows the dialog with this page as its parent.
void EnvPage::showMyInfo(const QString& content, const QString& title, NoticeSeverity severity)
{
    InfoOptions options;
    options.title = title;
    options.severity = toInfoSeverity(severity);
    DialogUtil::showInfo(content, this, options);
}

void EnvPage::refresh()
{
    m_workspace->refresh();
    m_androidSdk->refresh();
    const auto choose = [](QComboBox* box, const QString& value) {
        // The blocker silences the box's signals while it is set from the model, so setting it
        // causes no further change notifications.
        const QSignalBlocker blocker(box);
        // Unset or not among the choices: no choice shown; the workshop then uses its default.
        box->setCurrentIndex(value.isEmpty() ? -1 : box->findText(value));
    };
    choose(m_maxPeriod, m_env.stageTaskExecuteMaxPeriod());
    choose(m_maxRetry, m_env.stageTaskExecuteMaxRetryTimes());
    // Each text row re-runs its check against the current model values.
    for (const auto& entry : m_rows) {
        entry.second->refreshCheck();
    }
}

void EnvPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show loads the model and starts the searches; showing the page again after it
    // was hidden does nothing more.
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    // After the first frame: fill the boxes, then look for the tools.
    QTimer::singleShot(0, this, [this] {
        m_env.init();
        for (EnvToolGroup* group : m_groups) {
            group->startSearch();
        }
    });
}

void EnvPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole page with the panel gradient; the scroll area, its viewport and the content
    // were made transparent in the constructor so the gradient shows through.
    painter.fillRect(rect(), mainPanelGradient(rect()));
}

} // namespace velmora
