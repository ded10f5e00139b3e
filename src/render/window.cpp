// The window module's reserved objects.
#include "render/window.h"

Re2<Column> Window_bigtoolbarcolumn;
Re2<Column> Window_buttontextcolumn;
Re2<Column> Window_closeallcolumn;
Re2<Column> Window_closemessagecolumn;
Re2<Method> Window_closerequestedmethod;
Re2<Column> Window_contentcolumn;
Re2<Column> Window_contextmenucolumn;
Re2<Column> Window_detailedtextcolumn;
Re2<Column> Window_flagscolumn;
Re2<Column> Window_hiddencolumn;
Re2<Column> Window_iconcolumn;
Re2<Method> Window_idlemethod;
Re2<Column> Window_idlestepscolumn;
Re2<Column> Window_informativetextcolumn;
Re2<Column> Window_leftstatuscolumn;
Re2<Column> Window_maximumcolumn;
Re2<Column> Window_menubarcolumn;
Re2<Column> Window_modifiedcolumn;
Re2<Column> Window_othertoolbarscolumn;
Re2<Column> Window_rightstatuscolumn;
Re2<Column> Window_stylecolumn;
Re2<Column> Window_textcolumn;
Re2<Column> Window_titlecolumn;
Re2<Column> Window_toolbarcolumn;
Re2<Column> Window_valuecolumn;
Re2<Holder> Window_holder;

void Window::BigToolBarColumn(Re<Column> column) { Window_bigtoolbarcolumn = column; }
void Window::ButtonTextColumn(Re<Column> column) { Window_buttontextcolumn = column; }
void Window::CloseAllColumn(Re<Column> column) { Window_closeallcolumn = column; }
void Window::CloseMessageColumn(Re<Column> column) { Window_closemessagecolumn = column; }
void Window::CloseRequestedMethod(Re<Method> method) { Window_closerequestedmethod = method; }
void Window::ContentColumn(Re<Column> column) { Window_contentcolumn = column; }
void Window::ContextMenuColumn(Re<Column> column) { Window_contextmenucolumn = column; }
void Window::DetailedTextColumn(Re<Column> column) { Window_detailedtextcolumn = column; }
void Window::FlagsColumn(Re<Column> column) { Window_flagscolumn = column; }
void Window::HiddenColumn(Re<Column> column) { Window_hiddencolumn = column; }
void Window::IconColumn(Re<Column> column) { Window_iconcolumn = column; }
void Window::IdleMethod(Re<Method> method) { Window_idlemethod = method; }
void Window::IdleStepsColumn(Re<Column> column) { Window_idlestepscolumn = column; }
void Window::InformativeTextColumn(Re<Column> column) { Window_informativetextcolumn = column; }
void Window::LeftStatusColumn(Re<Column> column) { Window_leftstatuscolumn = column; }
void Window::MaximumColumn(Re<Column> column) { Window_maximumcolumn = column; }
void Window::MenuBarColumn(Re<Column> column) { Window_menubarcolumn = column; }
void Window::ModifiedColumn(Re<Column> column) { Window_modifiedcolumn = column; }
void Window::OtherToolBarsColumn(Re<Column> column) { Window_othertoolbarscolumn = column; }
void Window::RightStatusColumn(Re<Column> column) { Window_rightstatuscolumn = column; }
void Window::StyleColumn(Re<Column> column) { Window_stylecolumn = column; }
void Window::TextColumn(Re<Column> column) { Window_textcolumn = column; }
void Window::TitleColumn(Re<Column> column) { Window_titlecolumn = column; }
void Window::ToolBarColumn(Re<Column> column) { Window_toolbarcolumn = column; }
void Window::ValueColumn(Re<Column> column) { Window_valuecolumn = column; }
void Window::WindowHolder(Re<Holder> holder) { Window_holder = holder; }
