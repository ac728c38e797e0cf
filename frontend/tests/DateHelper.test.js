import { afterEach, describe, expect, it, vi } from 'vitest';
import DateHelper from '../src/DateHelper.js';

// `npm test` runs this file once per zone of the table (TZ=...); each run checks its own rows.
const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;

const zoneCases = [
  {
    zone: 'Europe/Paris',
    what: 'Monday 00:30 in winter, still Sunday in UTC',
    now: '2026-01-11T23:30:00Z',
    today: '2026-01-11',
    formatNow: 'lundi 12 janvier',
    week: ['2026-01-05', '2026-01-11'],
    headings: ['lundi 5 janvier', 'dimanche 11 janvier'],
  },
  {
    zone: 'Europe/Paris',
    what: 'Monday noon in winter',
    now: '2026-01-12T11:00:00Z',
    today: '2026-01-12',
    formatNow: 'lundi 12 janvier',
    week: ['2026-01-12', '2026-01-18'],
    headings: ['lundi 12 janvier', 'dimanche 18 janvier'],
  },
  {
    zone: 'Europe/Paris',
    what: 'Monday 01:30 in summer (UTC+2)',
    now: '2026-07-12T23:30:00Z',
    today: '2026-07-12',
    formatNow: 'lundi 13 juillet',
    week: ['2026-07-06', '2026-07-12'],
    headings: ['lundi 6 juillet', 'dimanche 12 juillet'],
  },
  {
    zone: 'Asia/Tokyo',
    what: 'Monday 08:00, nine hours ahead',
    now: '2026-01-11T23:00:00Z',
    today: '2026-01-11',
    formatNow: 'lundi 12 janvier',
    week: ['2026-01-05', '2026-01-11'],
    headings: ['lundi 5 janvier', 'dimanche 11 janvier'],
  },
  {
    zone: 'America/Bogota',
    what: 'Monday 10:00, five hours behind: weeks run Tuesday to Monday in keys',
    now: '2026-01-12T15:00:00Z',
    today: '2026-01-12',
    formatNow: 'lundi 12 janvier',
    week: ['2026-01-06', '2026-01-12'],
    headings: ['lundi 5 janvier', 'dimanche 11 janvier'],
  },
  {
    zone: 'America/Bogota',
    what: 'Monday 20:00, already the 13th in UTC',
    now: '2026-01-13T01:00:00Z',
    today: '2026-01-13',
    formatNow: 'lundi 12 janvier',
    week: ['2026-01-13', '2026-01-19'],
    headings: ['lundi 12 janvier', 'dimanche 18 janvier'],
  },
  {
    zone: 'UTC',
    what: 'Monday noon at UTC',
    now: '2026-01-12T12:00:00Z',
    today: '2026-01-12',
    formatNow: 'lundi 12 janvier',
    week: ['2026-01-12', '2026-01-18'],
    headings: ['lundi 12 janvier', 'dimanche 18 janvier'],
  },
].filter((c) => c.zone === zone || (c.zone === 'UTC' && zone === 'Etc/UTC'));

afterEach(() => vi.useRealTimers());

describe.runIf(zoneCases.length)(`zone ${zone}`, () => {
  it.each(zoneCases)('$what', (c) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(c.now));

    const now = new DateHelper();
    expect(now.toInputDate()).toBe(c.today);
    expect(now.format()).toBe(c.formatNow);
    expect(new DateHelper(c.today).isToday()).toBe(true);

    const start = new DateHelper().getFirstDayOfWeek();
    expect(start.date.toISOString()).toBe(`${c.week[0]}T00:00:00.000Z`);
    const keys = start.getArrayOfDays(7);
    expect([keys[0], keys[6]]).toEqual(c.week);
    expect(keys).toContain(c.today);
    const headings = keys.map((key) => new DateHelper(key).format());
    expect([headings[0], headings[6]]).toEqual(c.headings);
  });
});

const utc = (text) => new DateHelper(text);
const iso = (helper) => helper.date.toISOString();

describe('arithmetic', () => {
  it.each([
    ['2026-01-31', { months: 1 }, '2026-03-03T00:00:00.000Z'],
    ['2024-02-29', { years: 1 }, '2025-03-01T00:00:00.000Z'],
    ['2026-01-31', { months: 1, days: 1 }, '2026-03-04T00:00:00.000Z'],
    ['2026-03-01', { days: -1 }, '2026-02-28T00:00:00.000Z'],
    ['2026-01-12', { hours: 25, minutes: 'x', seconds: 0 }, '2026-01-13T01:00:00.000Z'],
    ['2026-01-12', {}, '2026-01-12T00:00:00.000Z'],
  ])('%s plus %o', (start, amounts, expected) => {
    expect(iso(utc(start).add(amounts))).toBe(expected);
  });

  it('steps a week back and forth to the same instant, in place', () => {
    const helper = new DateHelper('2026-01-12T15:04:05.678Z');
    const before = helper.date.getTime();
    expect(helper.add({ days: -7 }).add({ days: 7 })).toBe(helper);
    expect(helper.date.getTime()).toBe(before);
  });

  it('clones without sharing the instant', () => {
    const helper = utc('2026-01-12');
    const copy = helper.clone().add({ days: 7 });
    expect(helper.toInputDate()).toBe('2026-01-12');
    expect(copy.toInputDate()).toBe('2026-01-19');
    const given = new Date('2026-01-12T00:00:00Z');
    new DateHelper(given).add({ days: 1 });
    expect(given.toISOString()).toBe('2026-01-12T00:00:00.000Z');
  });
});

describe('construction', () => {
  it.each([[undefined], [null], [0], [''], [false]])('%o gives the current instant', (value) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-12T08:00:00Z'));
    expect(iso(new DateHelper(value))).toBe('2026-01-12T08:00:00.000Z');
  });

  it('reads numbers as milliseconds and day keys as midnight UTC', () => {
    expect(iso(new DateHelper(86400000))).toBe('1970-01-02T00:00:00.000Z');
    expect(iso(utc('2026-01-12'))).toBe('2026-01-12T00:00:00.000Z');
    expect(new DateHelper('2026-01-12T15:04:59Z').toInputDatetime()).toBe('2026-01-12T15:04');
  });
});

describe('days, ranges and differences', () => {
  it.each([
    [0, []],
    [undefined, ['2026-01-12', '2026-01-13', '2026-01-14', '2026-01-15', '2026-01-16', '2026-01-17', '2026-01-18']],
    [2, ['2026-01-12', '2026-01-13']],
  ])('getArrayOfDays(%o) from 23:59 UTC starts on that UTC day', (count, expected) => {
    const helper = new DateHelper('2026-01-12T23:59:00Z');
    expect(helper.getArrayOfDays(count)).toEqual(expected);
    expect(iso(helper)).toBe('2026-01-12T23:59:00.000Z');
  });

  it.each([-1, 1.5])('getArrayOfDays(%o) fails with a range error', (count) => {
    expect(() => utc('2026-01-12').getArrayOfDays(count)).toThrow(RangeError);
  });

  it.each([
    ['2026-01-12', true],
    ['2026-01-18T23:59:59.999Z', true],
    ['2026-01-19', false],
    ['2026-01-11T23:59:59.999Z', false],
  ])('the week of 12 January holds %s: %o', (date, inside) => {
    const from = new Date('2026-01-12T00:00:00Z');
    const to = new Date('2026-01-19T00:00:00Z');
    expect(new DateHelper(date).isInRange(from, to)).toBe(inside);
  });

  it('reads 0 as the epoch in a range', () => {
    expect(new DateHelper(1).isInRange(0, 2)).toBe(true);
  });

  it.each([
    ['2026-01-12T23:59:59.999Z', true],
    ['2026-01-13T00:00:00Z', false],
    ['2026-01-12T00:00:00Z', true],
  ])('isSameDay("2026-01-12") at %s: %o', (instant, same) => {
    expect(new DateHelper(instant).isSameDay('2026-01-12')).toBe(same);
  });

  it('counts whole days either way and refuses date texts', () => {
    const a = new DateHelper('2026-01-12T00:00:00Z');
    const b = new Date('2026-01-13T12:00:00Z');
    expect(a.daysSince(b)).toBe(1);
    expect(new DateHelper(b).daysSince(a)).toBe(1);
    expect(a.hoursSince(b)).toBe(36);
    expect(a.diff('2026-01-13')).toBeNaN();
    expect(a.daysSince('2026-01-13')).toBe('');
  });

  it('truncates to the day and to the month in UTC', () => {
    expect(iso(new DateHelper('2026-01-12T15:00:00Z').toDate())).toBe('2026-01-12T00:00:00.000Z');
    expect(iso(new DateHelper('2026-01-12T15:00:00Z').getFirstDayOfMonth())).toBe(
      '2026-01-01T00:00:00.000Z',
    );
  });
});

describe('invalid instant', () => {
  const invalid = () => new DateHelper('not a day');

  it.each([
    ['toInputDateUTC', (h) => h.toInputDateUTC()],
    ['toInputDatetimeUTC', (h) => h.toInputDatetimeUTC()],
    ['format', (h) => h.format()],
    ['isToday', (h) => h.isToday()],
    ['getArrayOfDays', (h) => h.getArrayOfDays()],
  ])('%s fails with a range error', (_, operation) => {
    expect(() => operation(invalid())).toThrow(RangeError);
  });

  it('stays invalid and answers without throwing elsewhere', () => {
    expect(invalid().isInRange(0, Date.now())).toBe(false);
    expect(invalid().daysSince()).toBe('');
    expect(invalid().toInputDateLocal()).toBe('NaN-NaN-NaN');
    expect(invalid().getFirstDayOfWeek().date.getTime()).toBeNaN();
    expect(invalid().toDate().date.getTime()).toBeNaN();
  });
});

// The stores key tasks by day without parsing the canonical form; every text must still get
// the key the parsed instant gives, in every zone the suite runs in.
const parsedKey = (text) => {
  const parsed = new DateHelper(text);
  return Number.isNaN(parsed.date.getTime()) ? null : parsed.toInputDateUTC();
};

describe(`utcDayKey, zone ${zone}`, () => {
  it.each([
    // canonical days, their own key
    ['2026-12-16', '2026-12-16'],
    ['2024-02-29', '2024-02-29'],
    ['2000-02-29', '2000-02-29'],
    ['0000-01-01', '0000-01-01'],
    ['0001-01-01', '0001-01-01'],
    ['0099-12-31', '0099-12-31'],
    ['9999-12-31', '9999-12-31'],
    // the canonical form but no day of the calendar: rolled over or refused by the parser
    ['2023-02-29', parsedKey('2023-02-29')],
    ['1900-02-29', parsedKey('1900-02-29')],
    ['2023-04-31', parsedKey('2023-04-31')],
    ['2026-01-32', null],
    ['2026-13-01', null],
    ['2026-00-10', null],
    ['2026-12-00', null],
    // other forms, read by the parser, some of them in local time
    ['2026-1-05', parsedKey('2026-1-05')],
    ['+002026-12-16', '2026-12-16'],
    ['2026-12-16T23:30', parsedKey('2026-12-16T23:30')],
    ['2026-12-16T23:30:00Z', '2026-12-16'],
    ['2026-12-16T23:30:00-02:00', '2026-12-17'],
    ['2026-12-16T00:30:00+02:00', '2026-12-15'],
    ['December 16, 2026', parsedKey('December 16, 2026')],
    ['2026/12/16', parsedKey('2026/12/16')],
    ['20261216', null],
    ['２０２６-12-16', parsedKey('２０２６-12-16')],
    ['2026-12-1x', parsedKey('2026-12-1x')],
    [' 2026-12-16', parsedKey(' 2026-12-16')],
    ['2026-12-16 ', parsedKey('2026-12-16 ')],
    ['', parsedKey('')],
    ['not a day', null],
  ])('%j gives %j, as the parser does', (text, key) => {
    expect(DateHelper.utcDayKey(text)).toBe(key);
    expect(DateHelper.utcDayKey(text)).toBe(parsedKey(text));
  });

  it('agrees with the parser on every text of the form of 1899-1901, 1969-1971, 1999-2001, 2023-2029', () => {
    const differing = [];
    for (const [first, last] of [[1899, 1901], [1969, 1971], [1999, 2001], [2023, 2029]]) {
      for (let year = first; year <= last; year++) {
        // months 0 and 13, days 0 and 29 to 32 included: the refusals and the roll-overs
        for (let month = 0; month <= 13; month++) {
          for (let day = 0; day <= 32; day++) {
            const text = `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
            if (DateHelper.utcDayKey(text) !== parsedKey(text)) differing.push(text);
          }
        }
      }
    }
    expect(differing).toEqual([]);
  });
});
