#include "ui/config_dialog_widget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "session/session.h"
#include "session/settings.h"

namespace {

constexpr ConfigList kLists[] = {ConfigList::machine, ConfigList::basic_rom, ConfigList::expansion_rom,
                                 ConfigList::char_rom, ConfigList::ram_size};
constexpr RomFileSlot kSlots[] = {RomFileSlot::basic, RomFileSlot::expansion, RomFileSlot::character};

size_t index_of(ConfigList list) { return static_cast<size_t>(list); }
size_t index_of(RomFileSlot slot) { return static_cast<size_t>(slot); }

QComboBox* make_list(ConfigList list, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  for (const char* item : ConfigDialog::list_items(list)) combo->addItem(QString::fromUtf8(item));
  return combo;
}

}  // namespace

ConfigDialogWidget::ConfigDialogWidget(Session& session, HostDialogs& dialogs, SettingsStore* store, QWidget* parent)
    : QDialog(parent), session_(session), dialogs_(dialogs), store_(store), model_(session.machine) {
  setWindowTitle("Machine configuration");
  standard_ = new QRadioButton("&Standard machine configuration", this);
  custom_ = new QRadioButton("&Custom machine configuration", this);
  for (ConfigList list : kLists) lists_[index_of(list)] = make_list(list, this);
  const char* list_texts[] = {"&BASIC ROM set", "&Expansion EPROM", "&Character ROM", "&RAM size"};
  for (size_t i = 0; i < 4; ++i) {
    list_labels_[i] = new QLabel(list_texts[i], this);
    list_labels_[i]->setBuddy(lists_[i + 1]);
  }
  for (RomFileSlot slot : kSlots) {
    paths_[index_of(slot)] = new QLineEdit(QString::fromStdString(model_.rom_path(slot)), this);
    browse_[index_of(slot)] = new QPushButton("...", this);
  }
  clock_ = new QLineEdit(QString::fromStdString(model_.clock_text()), this);
  vblank_ = new QLineEdit(QString::fromStdString(model_.vblank_text()), this);
  clock_label_ = new QLabel("&CPU frequency", this);
  vblank_label_ = new QLabel("&Vblank frequency", this);
  clock_label_->setBuddy(clock_);
  vblank_label_->setBuddy(vblank_);
  clock_hint_ = new QLabel(this);
  vblank_hint_ = new QLabel(this);
  for (QLabel* hint : {clock_hint_, vblank_hint_}) hint->setStyleSheet("color: #c00000");
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* group = new QGroupBox(this);
  auto* grid = new QGridLayout(group);
  const int rows[] = {0, 2, 4, 6};
  for (size_t i = 0; i < 4; ++i) {
    grid->addWidget(list_labels_[i], rows[i], 0);
    grid->addWidget(lists_[i + 1], rows[i], 1, 1, 2);
  }
  for (size_t i = 0; i < 3; ++i) {  // each "Use custom" list with its file below it
    grid->addWidget(paths_[i], rows[i] + 1, 1);
    grid->addWidget(browse_[i], rows[i] + 1, 2);
  }
  grid->addWidget(clock_label_, 8, 0);
  grid->addWidget(clock_, 8, 1);
  grid->addWidget(new QLabel("Hz", this), 8, 2);
  grid->addWidget(clock_hint_, 9, 1, 1, 2);
  grid->addWidget(vblank_label_, 10, 0);
  grid->addWidget(vblank_, 10, 1);
  grid->addWidget(new QLabel("Hz", this), 10, 2);
  grid->addWidget(vblank_hint_, 11, 1, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(standard_);
  layout->addWidget(lists_[index_of(ConfigList::machine)]);
  layout->addWidget(custom_);
  layout->addWidget(group);
  layout->addWidget(buttons_);

  connect(standard_, &QRadioButton::clicked, this, [this] {
    model_.choose_standard();
    refresh();
  });
  connect(custom_, &QRadioButton::clicked, this, [this] {
    model_.choose_custom();
    refresh();
  });
  for (ConfigList list : kLists) {
    connect(lists_[index_of(list)], &QComboBox::activated, this, [this, list](int index) {
      model_.select(list, index);
      refresh();
    });
  }
  for (RomFileSlot slot : kSlots) {
    connect(paths_[index_of(slot)], &QLineEdit::textEdited, this, [this, slot](const QString& text) {
      model_.set_rom_path(slot, text.toStdString());
      refresh();
    });
    connect(browse_[index_of(slot)], &QPushButton::clicked, this, [this, slot] {
      model_.browse(dialogs_, slot);
      refresh();
    });
  }
  connect(clock_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.set_clock_text(text.toStdString());
    refresh();
  });
  connect(vblank_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.set_vblank_text(text.toStdString());
    refresh();
  });
  connect(buttons_, &QDialogButtonBox::accepted, this, &ConfigDialogWidget::accept_changes);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  refresh();
}

void ConfigDialogWidget::refresh() {
  standard_->setChecked(!model_.custom_chosen());
  custom_->setChecked(model_.custom_chosen());
  for (ConfigList list : kLists) {
    QComboBox* combo = lists_[index_of(list)];
    combo->setCurrentIndex(model_.list_selection(list));
    combo->setEnabled(model_.list_enabled(list));
  }
  for (size_t i = 0; i < 4; ++i) list_labels_[i]->setEnabled(model_.list_enabled(kLists[i + 1]));
  for (RomFileSlot slot : kSlots) {
    QLineEdit* path = paths_[index_of(slot)];
    const QString text = QString::fromStdString(model_.rom_path(slot));
    if (path->text() != text) path->setText(text);
    path->setEnabled(model_.rom_file_enabled(slot));
    browse_[index_of(slot)]->setEnabled(model_.rom_file_enabled(slot));
  }
  const bool numbers = model_.numbers_enabled();
  for (QWidget* widget : std::initializer_list<QWidget*>{clock_, vblank_, clock_label_, vblank_label_})
    widget->setEnabled(numbers);
  clock_hint_->setText(numbers && !model_.clock_valid() ? QString("from ") + ConfigDialog::clock_range_text() : "");
  vblank_hint_->setText(numbers && !model_.vblank_valid() ? QString("from ") + ConfigDialog::vblank_range_text() : "");
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(model_.can_apply());
}

void ConfigDialogWidget::accept_changes() {
  if (!model_.apply(session_)) return;
  if (store_) settings_save_configuration(session_, *store_);
  accept();
}
