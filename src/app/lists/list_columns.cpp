/*
 * Defines the column titles and pixel widths of the shop and item lists as function-local statics,
 * built on the first call and returned by reference afterwards.
 */
#include "app/lists/list_columns.h"

namespace qinghe {

const std::vector<ListColumn>& ShopListColumns() {
  // The id, logo address and sales at adding sit in zero-width columns: they store data the models
  // key rows by and fetch pictures from, but are not seen.
  static const std::vector<ListColumn> columns = {
      {QStringLiteral("主图"), 100},         {QStringLiteral("店铺名称"), 200},
      {QStringLiteral("发货地"), 100},       {QStringLiteral("添加时总销量"), 0},
      {QStringLiteral("店铺id"), 0},         {QStringLiteral("图片地址"), 0},
      {QStringLiteral("新品数量"), 100},     {QStringLiteral("今日上新"), 100},
      {QStringLiteral("昨日上新"), 100},     {QStringLiteral("最近7日上新"), 150},
      {QStringLiteral("是否更新"), 100},     {QStringLiteral("添加监控时间"), 200},
      {QStringLiteral("上次刷新时间"), 200},
  };
  return columns;
}

const std::vector<ListColumn>& ItemListColumns() {
  // Sixteen entries; ListTableModel's constructor trims any table longer than its kColumnCount.
  static const std::vector<ListColumn> columns = {
      {QStringLiteral("主图"), 120},        {QStringLiteral("宝贝id"), 120},
      {QStringLiteral("宝贝标题"), 300},    {QStringLiteral("店铺名称"), 150},
      {QStringLiteral("原价"), 80},         {QStringLiteral("促销价"), 80},
      {QStringLiteral("销量"), 80},         {QStringLiteral("评价"), 80},
      {QStringLiteral("收藏"), 80},         {QStringLiteral("距离今天"), 100},
      {QStringLiteral("上架时间"), 200},    {QStringLiteral("上次刷新时间"), 200},
      {QStringLiteral("图片地址"), 0},      {QStringLiteral("7日销量变化"), 100},
      {QStringLiteral("7日收藏变化"), 100}, {QStringLiteral("7日评价变化"), 100},
  };
  return columns;
}

}  // namespace qinghe
