// The stock profile page: asks the service (through the client's bridge) for
// a stock's profile and fills its four sections.  Every value from the reply
// is put in as text.
var NativeAppBridge = (function () {
  var bridge = window.QuorvaneBridge;
  if (!bridge) return {};
  return {
    BuildUrl: function (webApi, params, addToQuery) { return bridge.BuildUrl(webApi, params, addToQuery); },
    BuildAbsoluteUrl: function (webApi, params, addToQuery) {
      return bridge.BuildAbsoluteUrl(webApi, params, addToQuery);
    }
  };
})();

var F10Page = (function ($) {
  var HaveF10Data = false;

  function IsMissing(value) { return value === null || value === undefined; }

  function DisplayUnit(value, decimals, unit) {
    if (IsMissing(value)) return '--';
    if (typeof value !== 'number') return value;
    if (IsMissing(unit)) unit = '';
    if (value > 100000000 || value < -100000000) return (value / 100000000).toFixed(decimals) + '亿' + unit;
    if (value > 10000 || value < -10000) return (value / 10000).toFixed(decimals) + '万' + unit;
    return value + unit;
  }

  function Fixed(value, decimals) { return Number(value).toFixed(decimals); }

  function GetQueryString(name) {
    var reg = new RegExp('(^|&)' + name + '=([^&]*)(&|$)', 'i');
    var found = window.location.search.substr(1).match(reg);
    return found !== null ? unescape(found[2]) : null;
  }

  function Section(id) { return $('#' + id); }

  // The tab button that links to a section.
  function TabOf(id) { return $('.tab-btn[href="#' + id + '"]'); }

  function Show(id) {
    TabOf(id).addClass('visible');
    Section(id).addClass('visible');
    HaveF10Data = true;
  }

  function Hide(id) {
    TabOf(id).removeClass('visible');
    Section(id).removeClass('visible');
  }

  function Cell(text) { return $('<span class="cell"></span>').text(text); }

  function Row(cells) {
    var row = $('<li class="row"></li>');
    for (var i = 0; i < cells.length; ++i) row.append(cells[i]);
    return row;
  }

  function TextOr(value) { return IsMissing(value) ? '--' : String(value); }

  function DisplayNoData() {
    $('.tab-btn').removeClass('visible');
    $('.tab-page').removeClass('visible');
    $('#no-data').addClass('visible');
  }

  function InitBusinessProfile(info) {
    var id = 'business-profile';
    if (IsMissing(info)) return Hide(id);
    if (!IsMissing(info.date)) Section(id).find('.title-date').text(String(info.date));
    var industries = info.meta ? info.meta.industries : null;
    if (!Array.isArray(industries) || industries.length === 0) return;
    var list = Section(id).find('.page-content');
    $.each(industries, function (i, item) {
      item = item || {};
      list.append(Row([Cell(TextOr(item.name)), Cell(DisplayUnit(item.income, 0, '元')),
                       Cell(DisplayUnit(item.profit, 0, '元'))]));
    });
    Show(id);
  }

  function SetGrowth(cellId, value) {
    var cell = $('#' + cellId);
    cell.text((value > 0 ? '+' : '') + Fixed(value, 2) + '%');
    cell.removeClass('rising falling');
    if (value > 0) cell.addClass('rising');
    if (value < 0) cell.addClass('falling');
  }

  function InitFinancialAnalysis(fpi) {
    var id = 'financial-analysis';
    if (IsMissing(fpi)) return Hide(id);
    var s = fpi.summary;
    if (IsMissing(s)) return;
    if (!IsMissing(s.rpt_date)) Section(id).find('.title-date').text(String(s.rpt_date));
    var money = ['eps', 'naps', 'upps'];
    for (var i = 0; i < money.length; ++i) {
      if (!IsMissing(s[money[i]])) $('#' + money[i] + '-value').text(Fixed(s[money[i]], 2) + '元');
    }
    if (!IsMissing(s.income)) $('#income-value').text(DisplayUnit(s.income, 0, '元'));
    if (!IsMissing(s.np)) $('#np-value').text(DisplayUnit(s.np, 0, '元'));
    var ratios = ['roe', 'npr', 'lar'];
    for (var j = 0; j < ratios.length; ++j) {
      if (!IsMissing(s[ratios[j]])) $('#' + ratios[j] + '-value').text(Fixed(s[ratios[j]], 2) + '%');
    }
    if (!IsMissing(s.income_yoy_change)) SetGrowth('income-yoy-change-value', s.income_yoy_change);
    if (!IsMissing(s.np_yoy_change)) SetGrowth('np-yoy-change-value', s.np_yoy_change);
    Show(id);
  }

  function InitBonusDividend(dividend) {
    var id = 'bonus-dividend';
    if (IsMissing(dividend)) return Hide(id);
    if (!Array.isArray(dividend.list) || dividend.list.length === 0) return;
    var list = Section(id).find('.page-content');
    $.each(dividend.list, function (i, item) {
      item = item || {};
      list.append(Row([Cell(TextOr(item.pub_date)), Cell(TextOr(item.desc))]));
    });
    Show(id);
  }

  function ShareRow(label, value) {
    return Row([$('<span class="cell share-label"></span>').text(label), value]);
  }

  function InitEquityShareholder(shareholders) {
    var id = 'equity-shareholder';
    if (IsMissing(shareholders) || (Array.isArray(shareholders) && shareholders.length === 0)) return Hide(id);
    var s = shareholders.summary;
    if (IsMissing(s)) return Hide(id);
    if (!IsMissing(s.shareholders_report_date)) {
      Section(id).find('.title-date').text(String(s.shareholders_report_date));
    }
    var list = Section(id).find('.page-content');
    if (!IsMissing(s.shares)) list.append(ShareRow('总股本：', Cell(DisplayUnit(s.shares, 2, '股'))));
    if (!IsMissing(s.a_cs)) list.append(ShareRow('A股流通股本：', Cell(DisplayUnit(s.a_cs, 2, '股'))));
    if (!IsMissing(s.a_cs_holders)) {
      var holders = String(s.a_cs_holders);
      if (!IsMissing(s.avg_as_change)) {
        holders += '(' + (s.avg_as_change > 0 ? '+' : '') + Fixed(s.avg_as_change, 2) + '%)';
      }
      list.append(ShareRow('A股流通股东人数：', Cell(holders)));
    }
    if (!IsMissing(s.fund_holding_num) && s.fund_holding_num !== 0) {
      var fund = String(s.fund_holding_num) + '家基金持股';
      if (!IsMissing(s.fund_holding_cs_ratio)) fund += Fixed(s.fund_holding_cs_ratio, 2) + '%';
      var cell = Cell(fund);
      if (!IsMissing(s.fund_holding_report_date)) {
        cell.append('<br>').append(document.createTextNode('(报告期' + s.fund_holding_report_date + ')'));
      }
      list.append(ShareRow('基金持股：', cell));
    }
    Show(id);
  }

  function BindEvent() {
    $('.tab-btn').on('click', function () {
      $('.tab-btn').removeClass('tab-btn-active');
      $(this).addClass('tab-btn-active');
    });
  }

  function Init() {
    BindEvent();
    var symbol = GetQueryString('symbol');
    if (symbol === null || !NativeAppBridge.BuildAbsoluteUrl) return DisplayNoData();
    var url = NativeAppBridge.BuildAbsoluteUrl('/pc/rt/stock_info', JSON.stringify({ stock: symbol }), true);
    $.ajax({
      url: url,
      type: 'GET',
      dataType: 'json',
      timeout: 3000,
      success: function (reply) {
        var list = reply && reply.data ? reply.data.list : null;
        if (!IsMissing(list)) {
          InitBusinessProfile(list.bizinfo);
          InitFinancialAnalysis(list.fpi);
          InitBonusDividend(list.dividend);
          InitEquityShareholder(list.shareholders);
        }
        if (!HaveF10Data) DisplayNoData();
      },
      error: function () { DisplayNoData(); }
    });
  }

  return { Init: Init, DisplayUnit: DisplayUnit, GetQueryString: GetQueryString };
})(jQuery);

$(document).ready(function () { F10Page.Init(); });
