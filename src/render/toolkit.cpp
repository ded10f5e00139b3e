// The drawing toolkit's reserved objects.
#include "render/toolkit.h"

Re2<Holder> Toolkit::rgbholder;
Re2<Holder> Toolkit::paneholder;
Re2<Column> Toolkit::redcolumn;
Re2<Column> Toolkit::bluecolumn;
Re2<Column> Toolkit::greencolumn;
Re2<Column> Toolkit::foregroundcolumn;
Re2<Column> Toolkit::backgroundcolumn;
Re2<Column> Toolkit::stylecolumn;
Re2<Column> Toolkit::inputenabledcolumn;
Re2<Column> Toolkit::xoffsetcolumn;
Re2<Column> Toolkit::yoffsetcolumn;
Re2<Column> Toolkit::widgettypecolumn;
Re2<Column> Toolkit::indirectcontentcolumn;
Re2<Column> Toolkit::textcontentcolumn;
Re2<Column> Toolkit::columncountcolumn;
Re2<Column> Toolkit::rowcountcolumn;
Re2<Column> Toolkit::widthcolumn;
Re2<Column> Toolkit::pointcountcolumn;
Re2<Column> Toolkit::heightcolumn;
Re2<Column> Toolkit::columnspacecolumn;
Re2<Column> Toolkit::rowspacecolumn;
Re2<Column> Toolkit::linecolumn;
Re2<Column> Toolkit::cellcolumn;
Re2<Column> Toolkit::filecolumn;
Re2<Column> Toolkit::imagepartcolumn;
Re2<Column> Toolkit::xposcolumn;
Re2<Column> Toolkit::yposcolumn;
Re2<Column> Toolkit::thicknesscolumn;
Re2<Column> Toolkit::overlaytypecolumn;
Re2<Column> Toolkit::cell2column;
Re2<Column> Toolkit::xpos2column;
Re2<Column> Toolkit::ypos2column;
Re2<Method> Toolkit::consumemousemethod;
Re2<Method> Toolkit::consumemouse2method;

void Toolkit::WidthHeightColumn(Re<Column> column, Re2<Column>& handle) { handle = column; }
