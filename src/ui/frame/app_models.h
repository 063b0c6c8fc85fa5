#pragma once

#include <QObject>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

class QWidget;

namespace velmora {

class AppTheme;
class EnvParamVm;
class WorkShopVm;

// The application-wide models, one of each type, each made with its plain constructor the first
// time anything asks for it and kept until the holder goes (with the window). A new kind of model
// needs no change here: `get<WorkShopVm>()` makes and keeps it like the others. Main thread only.
class AppModels final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppModels)

public:
    explicit AppModels(QObject* parent = nullptr);
    // Destroys the models in the reverse order of their making.
    ~AppModels() override;

    template <class Model> Model& get()
    {
        const std::type_index key(typeid(Model));
        for (const auto& [type, model] : m_models) {
            if (type == key) {
                return *static_cast<Model*>(model.get());
            }
        }
        auto made = std::make_shared<Model>();
        Model& ref = *made;
        m_models.emplace_back(key, std::shared_ptr<void>(std::move(made)));
        return ref;
    }

    // Whether a model of that type has been made yet.
    template <class Model> bool has() const
    {
        const std::type_index key(typeid(Model));
        for (const auto& entry : m_models) {
            if (entry.first == key) {
                return true;
            }
        }
        return false;
    }

    AppTheme& appTheme();
    EnvParamVm& envParamModel();
    WorkShopVm& workShopVm();

    // The models of the window `widget` belongs to: the holder of the nearest ancestor (dialogs count
    // their parent as ancestor). Null outside a window that holds models.
    static AppModels* from(const QWidget* widget);

private:
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_models;
};

} // namespace velmora
