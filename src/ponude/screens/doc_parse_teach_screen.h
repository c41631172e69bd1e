#pragma once
#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class DocParseApi;
class DocParseTeachVM;
class NeuField;
class NeuSoftButton;
class QVBoxLayout;

// "Učenje profila": a vendor profile made from one document's text in three
// steps (vendor, item rows, totals), tested and saved. A save leaves the
// page with the profile's key in `result`.
class DocParseTeachScreen : public QWidget
{
    Q_OBJECT
public:
    DocParseTeachScreen(DocParseApi &api, QString rawText, qint64 userId, QString ownCompanyName,
                        std::shared_ptr<std::optional<QString>> result, QWidget *parent = nullptr);
    ~DocParseTeachScreen() override;

    // For tests.
    DocParseTeachVM *vm() const { return m_vm; }
    NeuField *field(const QString &key) const { return m_fields.value(key); }

private:
    void rebuild();
    void leave();
    void save();
    QWidget *stepControls(int index);

    DocParseTeachVM *m_vm;
    std::shared_ptr<std::optional<QString>> m_result;
    QHash<QString, NeuField *> m_fields;
    QList<QWidget *> m_stepBodies;
    QList<QWidget *> m_stepTitles;
    QWidget *m_saveHost = nullptr;
    QVBoxLayout *m_results = nullptr;
    QWidget *m_scanMessage = nullptr;
};
