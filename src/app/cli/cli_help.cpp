/*
 * Gives the usage text for one command from a fixed table keyed by command name. Any other name,
 * the empty one included, gets the program-wide text, which lists the commands, the global
 * --data-dir option and the exit codes. These texts are what users and scripts read, so they must
 * stay in step with the parsing rules and exit codes the commands actually use.
 */
#include <QHash>

#include "app/cli/cli_commands.h"
#include "app/cli/cli_remote.h"

namespace velmora::cli {

using namespace Qt::StringLiterals;

QString helpText(const QString& command)
{
    // Each entry must match the syntax its command accepts. For example, the settings text says a
    // value starting with "-" goes after "--", which matches parseArgs treating words after "--"
    // as positional. It also says "-" reads the value from standard input.
    static const QHash<QString, QString> texts{
        {u"settings"_s, u"用法: velmora-cli settings list [--reveal]\n"
                        u"      velmora-cli settings get KEY [--reveal]\n"
                        u"      velmora-cli settings set KEY VALUE\n"
                        u"查看或修改设置项。密钥默认以掩码显示, --reveal 显示明文。\n"
                        u"VALUE 为 - 时从标准输入读取一行 (在终端中输入密钥不回显), 密钥因此不会留在命令历史中。\n"
                        u"stageTaskExecuteMaxRetryTimes 取 0 到 10, stageTaskExecuteMaxPeriod 取 1 到 240 (分钟)。\n"
                        u"以 - 开头的取值写在 -- 之后, 例如: settings set KEY -- -h"_s},
        {u"project"_s, u"用法: velmora-cli project add --git URL --branch B --name N [--desc D]\n"
                       u"      velmora-cli project list [--json]\n"
                       u"      velmora-cli project show URL BRANCH [--json]\n"
                       u"      velmora-cli project edit URL BRANCH [--name N] [--desc D]\n"
                       u"      velmora-cli project reset URL BRANCH\n"
                       u"      velmora-cli project remove URL BRANCH\n"
                       u"管理项目记录。项目由 git 地址和分支唯一确定。"_s},
        {u"activate"_s, u"用法: velmora-cli activate URL BRANCH [--jdk JAVA_EXECUTABLE]\n"
                        u"激活项目: 克隆、切换分支、检查工程结构、设置 JDK 并列出打包命令。\n"
                        u"--jdk 默认取设置项 envJavaKey。未指定 JDK 或未设置工作目录时立即拒绝 (退出码 2)。"_s},
        {u"package"_s, u"用法: velmora-cli package URL BRANCH [--task T] [--platform pgy|zorbe] [--apk-location L]\n"
                       u"                        [--merge B1,B2] [--log TEXT] [--jdk J]\n"
                       u"打包并上传。未给出的选项取自上次保存的打包配置; 更新日志每次为空。"_s},
        {u"upload"_s, u"用法: velmora-cli upload URL BRANCH --apk PATH [--platform pgy|zorbe]\n"
                      u"快速上传一个已构建的 APK。PATH 必须是已存在的文件, 按绝对路径保存。"_s},
        {u"history"_s, u"用法: velmora-cli history URL BRANCH [--json] [--limit N] [--mark-read]\n"
                       u"      velmora-cli history URL BRANCH --log N\n"
                       u"项目的作业记录, 最新的在前。只有给出 --mark-read 时才标记为已读。\n"
                       u"--log N 打印第 N 条作业 (1 为最新) 各阶段的日志。"_s},
        {u"recent"_s, u"用法: velmora-cli recent [--json] [--limit N] [--mark-read]\n"
                      u"所有项目的作业记录, 最新的在前。"_s},
        {u"cancel"_s, u"用法: velmora-cli cancel URL BRANCH\n"
                      u"取消项目的作业: 排队中的移出队列; 正在执行的立即结束它启动的全部进程,\n"
                      u"作业历史记为已取消。作业须由窗口或另一个 velmora-cli 执行。"_s},
        {u"install"_s,
         u"用法: velmora-cli install URL BRANCH [--serial S]\n"
         u"用设置项 envAdbKey 的 adb 把项目最近构建且仍在磁盘上的 APK 安装到已连接的设备 (adb install -r)。\n"
         u"连接了多个设备时用 --serial 选择。"_s},
    };
    // Only exact command names match; an unknown command asking for help falls through to the
    // general text.
    if (const auto it = texts.constFind(command); it != texts.constEnd()) {
        return *it;
    }
    // The exit codes listed here mirror kExitOk, kExitFailed and kExitUsage in cli_commands.h. The
    // note that "--desc -h" is not a help request matches parseArgs. kHolderGoneText is appended,
    // so the text shown is the same one printed when the holder quits.
    return u"用法: velmora-cli [--data-dir DIR] 命令 [参数]\n"
           u"命令:\n"
           u"  settings   查看或修改设置项\n"
           u"  project    管理项目\n"
           u"  activate   激活项目\n"
           u"  package    打包并上传\n"
           u"  upload     快速上传 APK\n"
           u"  history    项目的作业记录\n"
           u"  recent     所有项目的作业记录\n"
           u"  cancel     取消排队中或正在执行的作业\n"
           u"  install    把最近构建的 APK 安装到设备\n"
           u"全局选项:\n"
           u"  --data-dir DIR   使用另一个数据目录\n"
           u"每个命令都可以加 --help 或 -h 查看用法 (作为选项的取值时不算, 如 --desc -h)。\n"
           u"退出码:\n"
           u"  0  成功\n"
           u"  1  作业执行失败 (激活没有找到打包命令也算), 或保存失败\n"
           u"  2  什么也没做: 参数错误, 找不到项目, 作业开始前的检查未通过, 项目已在队列中,\n"
           u"     或数据目录正被一个不接受命令的进程使用\n"
           u"窗口或正在执行作业的 velmora-cli 持有数据时, 命令交给它执行, 输出和退出码不变;\n"
           u"它中途退出时打印 \""_s +
           kHolderGoneText + u"\" 并以 1 退出。"_s;
}

} // namespace velmora::cli
